// The go-ahead test on reply lines as the reader delivers them: only the
// whole line "@", the command's ID, a space and "0", letters in any case,
// opens a payload phase. The line comes through the ring and ReadLine, so
// control bytes are gone and the line is cut at 100 characters, as the
// block pages see it.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzzers/fuzz_clock.h"
#include "link/serial_link.h"
#include "protocol/block_transfer.h"

namespace {

class Link final : public SerialLink {};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Expected(const std::string& line, char id) {
    return line.size() == 4 && line[0] == '@' && AsciiLower(line[1]) == AsciiLower(id) && line[2] == ' ' &&
           line[3] == '0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    fuzz::StepClock clock(0);
    const char id = data.ConsumeIntegral<char>();
    const std::string reply = protocol::GoAheadReply(id);
    FUZZ_CHECK(reply == std::string("@") + id + " 0", "the go-ahead reply is not \"@<id> 0\"");
    FUZZ_CHECK(protocol::IsGoAhead(reply, id), "the go-ahead reply itself is refused");

    // The rest is what the unit sends; each line it holds is tested in turn.
    const std::vector<uint8_t> received = data.ConsumeRemainingBytes<uint8_t>();
    Link link;
    size_t next = 0;
    for (;;) {
        while (next < received.size() && link.UnreadBytes() < SerialLink::kRingSize - 1) {
            link.StoreReceivedByte(received[next++]);
        }
        uint8_t buffer[101] = {};
        if (link.ReadLine(buffer, 0) != 0) break;
        const std::string line(reinterpret_cast<const char*>(buffer));
        if (line.size() != 4) {
            FUZZ_CHECK(!protocol::IsGoAhead(line, id), "a line of " + std::to_string(line.size()) +
                                                           " characters taken for the go-ahead reply");
        }
        FUZZ_CHECK(protocol::IsGoAhead(line, id) == Expected(line, id),
                    "go-ahead test of \"" + line + "\" for ID " + std::to_string(static_cast<unsigned char>(id)));
    }
    return 0;
}
