// Files and failures of the block pages: what is refused before anything
// goes out, what a Req leaves in its receive file when the transfer fails,
// the time limits, and a receive file that cannot take the bytes.
#include <filesystem>
#include <functional>
#include <iterator>
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "block_fixture.h"
#include "protocol/block_transfer.h"
#include "res/texts.h"

namespace blocks {
namespace {

constexpr unsigned kErrorBox = toolkit::MB_OK | toolkit::MB_ICONERROR;

// The listing itself holds one descriptor, which is counted too. That does no harm as long as
// counts are only compared with each other.
size_t OpenFiles() {
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<size_t>(std::distance(begin(fds), end(fds)));
}

TEST_F(BlockPages, FileProblemsAndBadReadLengthsAreRefusedBeforeAnythingIsSent) {
    struct Row {
        const char* what;
        int command;
        bool req;
        std::function<void()> setup;  // names the files and fills the page
        std::string_view box;
    };
    const std::string shortFile = Path("short");
    const std::string existing = Path("existing");
    const std::string inMissingFolder = Path("no-such-folder/received.bin");
    // Hands back a step for the row loop to run later, so it copies the command and the size,
    // which are gone once this call returns. Each row writes the short file anew at its own size.
    const auto sendFile = [&](int command, size_t size) {
        return [this, command, size, shortFile] {
            WriteFile(shortFile, Pattern(size, 3));
            Type(command, 1025, shortFile);
        };
    };
    const auto receiveFile = [this](int command, const std::string& path) {
        return [this, command, path] { Type(command, 1027, path); };
    };
    // Names the existing file as the receive file, so the loop can see that a refused length left
    // its content alone.
    const auto readLength = [this, existing](int editId, const std::string& text) {
        return [this, editId, text, existing] {
            Type(kRegister, 1027, existing);
            Type(kRegister, editId, text);
        };
    };
    // The pages keep what earlier rows typed, so a row sets what its case depends on, such as a
    // good length before the missing folder. Lengths are hexadecimal: 2001 is 8193, and 100000002
    // would shrink to 2 if cut to 32 bits. With list 1000 at entry 1 the length comes from edit
    // 1044, and the good value in 1047 does not help. The last row has both faults and must report
    // the length, which is therefore checked before the file is opened.
    const Row rows[] = {
        {"EDID Set, 255-byte file", kEdid, false, sendFile(kEdid, 255), res::kSendFileReadError},
        {"LUT Set, 255-byte file", kLut, false, sendFile(kLut, 255), res::kSendFileReadError},
        {"gamma G Set, 8191-byte file", kGammaG, false, sendFile(kGammaG, 8191), res::kSendFileReadError},
        {"gamma B Set, empty file", kGammaB, false, sendFile(kGammaB, 0), res::kSendFileReadError},
        {"EDID Set, no such file", kEdid, false, [&] { Type(kEdid, 1025, Path("absent.bin")); },
         res::kSendFileOpenError},
        {"gamma R Set, no file name", kGammaR, false, [&] { Type(kGammaR, 1025, ""); }, res::kSendFileOpenError},
        {"EDID Req, receive file in a missing folder", kEdid, true, receiveFile(kEdid, inMissingFolder),
         res::kSaveFileOpenError},
        {"gamma R Req, receive file in a missing folder", kGammaR, true, receiveFile(kGammaR, inMissingFolder),
         res::kSaveFileOpenError},
        {"LUT Req, no receive file name", kLut, true, receiveFile(kLut, ""), res::kSaveFileOpenError},
        {"register Req, receive file in a missing folder", kRegister, true,
         [&] {
             Type(kRegister, 1047, "10");
             Type(kRegister, 1027, inMissingFolder);
         },
         res::kSaveFileOpenError},
        {"register Req, read length 0", kRegister, true, readLength(1047, "0"), res::kReadLengthError},
        {"register Req, read length 2001", kRegister, true, readLength(1047, "2001"), res::kReadLengthError},
        {"register Req, read length 0x2001", kRegister, true, readLength(1047, "0x2001"), res::kReadLengthError},
        {"register Req, read length zz", kRegister, true, readLength(1047, "zz"), res::kReadLengthError},
        {"register Req, read length empty", kRegister, true, readLength(1047, ""), res::kReadLengthError},
        {"register Req, read length beyond 32 bits", kRegister, true, readLength(1047, "100000002"),
         res::kReadLengthError},
        {"register Req, I2C read length 0, CPU read length 10", kRegister, true,
         [&] {
             Select(kRegister, 1000, 1);
             readLength(1044, "0")();
             Type(kRegister, 1047, "10");
         },
         res::kReadLengthError},
        {"register Req, read length 0 and a receive file in a missing folder", kRegister, true,
         [&] {
             Select(kRegister, 1000, 0);
             Type(kRegister, 1047, "0");
             Type(kRegister, 1027, inMissingFolder);
         },
         res::kReadLengthError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Show(row.command, row.req);
        WriteFile(existing, "kept as it was");
        row.setup();
        // Nothing is answered: a page that sends after all logs "Receive error.".
        EXPECT_EQ(Run(), Lines{});
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, row.box);
        EXPECT_EQ(ui.boxes[0].type, kErrorBox);
        EXPECT_EQ(ReadFile(existing), "kept as it was");  // a refused register Req has not emptied it
    }
    EXPECT_FALSE(std::filesystem::exists(Path("no-such-folder")));
    // Covers the whole table at once: not one byte went out for any row.
    EXPECT_EQ(AllSentBeforeFence(), "");
}

// Every way a Req can fail after the file is prepared: the receive file,
// emptied at the start, stays empty; the limit that ran out shows in the
// virtual time the command took.
TEST_F(BlockPages, AFailedReqLeavesAnEmptyReceiveFile) {
    struct Row {
        const char* what;
        int command;
        std::string answer;  // the unit's answer to the line, in full
        Lines log;
        uint32_t elapsed;
        protocol::Ending ending;  // never complete: no payload reached the file
    };
    const std::string goAhead = GoAhead("1");
    using enum protocol::Ending;
    // The time tells which wait ran out: 10001 when no complete reply line came, 60001 when the
    // go-ahead came but the payload fell short, and 0 when a reply was refused on the spot. A
    // reply without its CR counts as no line. A go-ahead must match in full, so @1 1 and @2 0 are
    // refused, and the payload bytes behind them stay out of the file.
    const Row rows[] = {
        {"EDID, no answer", kEdid, "", {"Receive error."}, 10001, LineFailure},
        {"gamma G, no answer", kGammaG, "", {"Receive error."}, 10001, LineFailure},
        {"LUT, no answer", kLut, "", {"Receive error."}, 10001, LineFailure},
        {"register, no answer", kRegister, "", {"Receive error."}, 10001, LineFailure},
        {"EDID, a reply line without its CR", kEdid, "@1 0", {"Receive error."}, 10001, LineFailure},
        {"EDID, 200 of 256 bytes", kEdid, goAhead + Pattern(200, 1), {"@1 0", "Receive error."}, 60001, LineFailure},
        {"LUT, 255 of 256 bytes", kLut, goAhead + Pattern(255, 2), {"@1 0", "Receive error."}, 60001, LineFailure},
        {"gamma B, 8000 of 8192 bytes", kGammaB, goAhead + Pattern(8000, 3), {"@1 0", "Receive error."}, 60001,
         LineFailure},
        {"register, 15 of 16 bytes", kRegister, goAhead + Pattern(15, 4), {"@1 0", "Receive error."}, 60001,
         LineFailure},
        {"register, go-ahead only", kRegister, goAhead, {"@1 0", "Receive error."}, 60001, LineFailure},
        // The log adds nothing after a refusal; the outcome says it.
        {"EDID, another reply and a payload", kEdid, "@1 1\r" + Pattern(256, 5), {"@1 1"}, 0, Refused},
        {"gamma R, another ID", kGammaR, "@2 0\r" + Pattern(1000, 6), {"@2 0"}, 0, Refused},
        {"LUT, an error reply", kLut, "NG\r", {"NG"}, 0, Refused},
        {"register, an error reply", kRegister, "ERR 3\r" + Pattern(16, 7), {"ERR 3"}, 0, Refused},
    };
    // Hexadecimal, so 16 bytes: the 15 in the table are one short.
    Type(kRegister, 1047, "10");
    const std::string receiveFile = Path("received.bin");
    const size_t filesOpenBefore = OpenFiles();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Show(row.command, true);
        // Seeded with 300 bytes, so that finding the file empty proves the Req cleared it.
        WriteFile(receiveFile, Pattern(300, 9));
        Type(row.command, 1027, receiveFile);
        if (!row.answer.empty()) unit.Answer(row.answer, 0);
        EXPECT_EQ(Run(), row.log);
        EXPECT_EQ(elapsed, row.elapsed);
        EXPECT_EQ(LastEnding(), row.ending);
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_TRUE(std::filesystem::exists(receiveFile));
        EXPECT_EQ(ReadFile(receiveFile), "");
    }
    EXPECT_EQ(OpenFiles(), filesOpenBefore);  // each receive file was closed on its way out
}

TEST_F(BlockPages, ASetWithoutItsRepliesRunsOutOfTime) {
    struct Row {
        const char* what;
        int command;
        std::string line;
        size_t payload;
        bool goAhead;  // whether the unit gives the go-ahead (and then falls silent)
        Lines log;
        uint32_t elapsed;
    };
    // Without the go-ahead the payload must stay unsent, so the first row adds only its line to
    // what is expected. The register row has no payload, and its 0 keeps the loop from typing a
    // send file.
    const Row rows[] = {
        {"EDID, no answer to the line", kEdid, "!1 IE2 0\r", 256, false, {"Receive error."}, 10001},
        {"EDID, none after the payload", kEdid, "!1 IE2 0\r", 256, true, {"@1 0", "Receive error."}, 60001},
        {"LUT, none after the payload", kLut, "!1 IGR 0\r", 256, true, {"@1 0", "Receive error."}, 60001},
        {"gamma G, none after the payload", kGammaG, "!1 IG1 A 0\r", 8192, true, {"@1 0", "Receive error."},
         60001},
        {"register, no answer to the line", kRegister, "!1 IR0 0 0  \r", 0, false, {"Receive error."}, 10001},
    };
    // One file of 8192 bytes serves all rows; the EDID and LUT pages send just its first 256.
    const std::string table = Pattern(8192, 11);
    WriteFile(Path("table.bin"), table);
    std::string sent;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Show(row.command, false);
        if (row.payload != 0) Type(row.command, 1025, Path("table.bin"));
        sent += row.line;
        if (row.goAhead) {
            // The answer is given with the running total over all rows, this line included, not
            // with the length of this row. The first line is 9 bytes; the second brings the total
            // to 18, and the payload after the go-ahead makes it 274.
            unit.Answer(GoAhead("1"), sent.size());
            sent += table.substr(0, row.payload);
        }
        EXPECT_EQ(Run(), row.log);
        EXPECT_EQ(elapsed, row.elapsed);
        EXPECT_EQ(LastEnding(), protocol::Ending::LineFailure);
        ExpectSentSoFar(sent);
    }
    EXPECT_EQ(AllSentBeforeFence(), sent);
}

TEST_F(BlockPages, AReceiveFileThatCannotTakeThePayloadIsReportedAfterTheTransfer) {
    struct Row {
        const char* what;
        int command;
        size_t payload;
        std::string done;
    };
    const Row rows[] = {
        {"EDID", kEdid, 256, "EDID Received"},
        {"gamma B", kGammaB, 8192, "EDID Received"},
        {"LUT", kLut, 256, "EDID Received"},
        {"register", kRegister, 32, "Data Received"},
    };
    // Hexadecimal for 32, the payload of the register row.
    Type(kRegister, 1047, "20");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Show(row.command, true);
        // On Linux this device opens for writing, but a write to it fails as on a full disk. The
        // page therefore gets past the open check and fails only when it stores the payload.
        Type(row.command, 1027, "/dev/full");
        unit.Answer(GoAhead("1") + Pattern(row.payload, 1), 0);
        // The unit answered in full, so the log still reports success; the lost file shows in the
        // box and in the FileError ending.
        EXPECT_EQ(Run(), (Lines{"@1 0", row.done}));
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, res::kSaveFileWriteError);
        EXPECT_EQ(ui.boxes[0].type, kErrorBox);
        EXPECT_EQ(ui.boxes[0].logLines, 2u);  // after the success line
        EXPECT_EQ(LastEnding(), protocol::Ending::FileError);
    }
    // Nothing written, nothing failed: no box.
    Show(kEdid, true);
    // The EDID page still names /dev/full from its row above. The file opens, but without an
    // answer there are no bytes to write, so the error in the log is the transfer's alone.
    EXPECT_EQ(Run(), Lines{"Receive error."});
    EXPECT_TRUE(ui.boxes.empty());
}

}  // namespace
}  // namespace blocks

#ifndef _WIN32  // a file size limit that cuts a write short is POSIX
namespace blocks {
namespace {

// A file limit that lets the second payload in only in part, as a full
// disk would: the receive file is cut back to the payloads taken whole.
TEST(ReceiveFileOnAFullDisk, KeepsOnlyWholePayloads) {
    // The size limit and the signal action belong to the whole process, so the old values are
    // saved here and put back before the results are checked.
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct sigaction ignore {}, previous {};
    // The default action of SIGXFSZ ends the process; with the signal ignored, the write comes
    // back to Append, which can then report it.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);  // a short write, not a signal
    const std::string path = ::testing::TempDir() + "trmx-full-" + std::to_string(::getpid());
    // Starts as a copy so that only the soft limit changes. Lowering the hard limit too would keep
    // an unprivileged process from raising it again.
    struct rlimit limited = before;
    // Room for the first payload of 262144 bytes and 37856 bytes of the second, so the second ends
    // partway.
    limited.rlim_cur = 300000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    const std::vector<uint8_t> payload(262144, 0xA5);
    protocol::ReceiveFile file;
    ASSERT_TRUE(file.Open(path));
    const bool first = file.Append(payload.data(), payload.size());
    const bool second = file.Append(payload.data(), payload.size());
    file.Close();
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(file.WriteFailed());
    // The failed payload is not counted, and the file on disk agrees: whatever part of the second
    // had fitted is cut off again, back to 262144 bytes.
    EXPECT_EQ(file.Size(), payload.size());
    EXPECT_EQ(std::filesystem::file_size(path), payload.size());
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace blocks
#endif
