// The journal reader (--resume reads whatever file lies at an entry's name):
//   - any text is either refused with a reason or read; what is read,
//     written again, reads back the same;
//   - from a file at the entry's name the journal takes a piece only when
//     the text holds an entry of that very job with a piece of it; anything
//     else is said, never used.
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "jobs/resume_journal.h"
#include "fuzzers/fuzz_clock.h"

namespace {

// The job the seeds' entries are for.
const JournalKey kKey{"/dev/ttyUSB0", '1', "flash-write", std::string(64, 'a'), 4194304, 0x100000, 16};

void CheckText(const std::string& text) {
    std::string reason;
    const std::optional<JournalEntry> entry = ParseJournalEntry(text, &reason);
    if (!entry) {
        FUZZ_CHECK(!reason.empty(), "an entry refused without a reason");
        return;
    }
    const std::optional<JournalEntry> again = ParseJournalEntry(FormatJournalEntry(*entry), &reason);
    FUZZ_CHECK(again.has_value(), "an entry written again is refused: " + reason);
    FUZZ_CHECK(*again == *entry, "an entry written again reads back otherwise");
}

// A journal in a folder of the target's own, for the whole run.
const ResumeJournal& Journal() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-journal-XXXXXX";
        if (::mkdtemp(path.data()) == nullptr) fuzz::Fail("no folder for the journal");
        return path;
    }();
    static const ResumeJournal journal(folder);
    return journal;
}

void CheckFile(const std::string& text) {
    const std::string path = Journal().EntryPath(kKey);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::string problem;
    const std::optional<uint32_t> piece = Journal().Find(kKey, &problem);
    std::string reason;
    const std::optional<JournalEntry> entry = ParseJournalEntry(text, &reason);
    const bool usable = entry && entry->key == kKey && entry->nextPiece >= 1 && entry->nextPiece <= kKey.pieces;
    FUZZ_CHECK(piece.has_value() == usable, usable ? "an entry of this job not used: " + problem : "a piece taken from an entry not to be used");
    FUZZ_CHECK(!piece || *piece == entry->nextPiece, "another piece than the entry's");
    FUZZ_CHECK(piece || !problem.empty(), "an entry not used without a reason");
    FUZZ_CHECK(problem.find('\n') == std::string::npos, "a reason of more than one line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    CheckText(text);
    CheckFile(text);
    return 0;
}
