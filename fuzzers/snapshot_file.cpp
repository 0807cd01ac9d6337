// The snapshot file reader (compare reads any file it is given):
//   - any text is either refused with a reason or read; what is read,
//     written again, reads back the same;
//   - escaping any bytes gives a field the reader takes back byte for byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "app/unit_snapshot.h"
#include "fuzzers/fuzz_clock.h"

namespace {

void CheckFile(const std::string& text) {
    std::string reason;
    const std::optional<snapshot::Snapshot> read = snapshot::ParseSnapshot(text, &reason);
    if (!read) {
        FUZZ_CHECK(!reason.empty(), "a file refused without a reason");
        return;
    }
    const std::string again = snapshot::FormatSnapshot(*read);
    const std::optional<snapshot::Snapshot> reread = snapshot::ParseSnapshot(again, &reason);
    FUZZ_CHECK(reread.has_value(), "a snapshot written again is refused: " + reason);
    FUZZ_CHECK(snapshot::FormatSnapshot(*reread) == again, "a snapshot written again reads back otherwise");
    FUZZ_CHECK(snapshot::Compare(*read, *reread).empty(), "a snapshot differs from itself written again");
}

void CheckEscape(const std::string& bytes) {
    const std::string field = snapshot::Escape(bytes);
    FUZZ_CHECK(field.find_first_of(std::string("\t\n\r\0", 4)) == std::string::npos, "an escaped field holds a separator");
    FUZZ_CHECK(snapshot::Unescape(field) == bytes, "escaped bytes do not come back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    if (data.ConsumeBool()) {
        CheckFile(data.ConsumeRemainingBytesAsString());
    } else {
        CheckEscape(data.ConsumeRemainingBytesAsString());
    }
    return 0;
}
