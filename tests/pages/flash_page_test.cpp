// The flash page: pieces, command lines, payloads, files, and how each
// failure ends the transfer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/debug_output.h"
#include "support/flash_unit.h"
#include "support/manual_clock.h"
#include "support/page_fixture.h"

namespace {

using Lines = std::vector<std::string>;
// In hexadecimal 40000, which is the step between the addresses of successive pieces in the
// expected lines.
constexpr uint32_t kPiece = 262144;

// The i >> 9 term shifts the sequence by one every 512 bytes: byte 0 is the seed, byte 512 is the
// seed plus 1. Without it each block of 256 bytes would be the same, and data displaced by a block
// would still compare equal.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 9));
    return bytes;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Records the error boxes.
struct FlashFrontend final : toolkit::Frontend {
    std::vector<std::string> boxes;
    int RunModal(toolkit::Dialog& d) override { return d.Result(); }
    int MessageBox(const toolkit::Dialog*, std::string_view text, std::string_view, unsigned) override {
        boxes.emplace_back(text);
        return toolkit::IDOK;
    }
    int BrowseForFile(toolkit::FileDialogKind, std::string&) override { return toolkit::IDCANCEL; }
    void PumpMessages() override {}
};

// Runs the flash page, command 30, against a scripted unit on the other end of the link. Member
// order matters: the unit holds on to the peer inside w, so it is built after w and destroyed
// before it. The frontend is swapped in by the constructor body and taken out by the destructor
// body, while the frontend member is still alive.
class FlashPage : public ::testing::Test {
protected:
    FlashPage() {
        previous = toolkit::SetFrontend(&frontend);
        w.SelectCommand(30);
        // Process number and test name keep the folders of tests running side by side apart.
        dir = ::testing::TempDir() + "flash_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(dir);
    }
    ~FlashPage() override {
        toolkit::SetFrontend(previous);
        std::filesystem::remove_all(dir);
    }
    toolkit::Edit& EditOf(int id) { return *w.window.Page(30).Item<toolkit::Edit>(id); }
    std::string WriteImage(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a page opens the path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Runs one whole write transfer; log, boxes and outcome can be read as soon as it returns. The
    // address is the text of the edit, read by the page as hexadecimal.
    void Set(const std::string& image, const std::string& address = "0") {
        w.SelectReq(false);
        EditOf(1025).SetWindowText(image);
        EditOf(1049).SetWindowText(address);
        w.Execute();
    }
    // The read-back counterpart of Set. The size is read as decimal text, while the address beside
    // it is hexadecimal.
    void Req(const std::string& receiveFile, const std::string& size, const std::string& address = "0") {
        w.SelectReq(true);
        EditOf(1027).SetWindowText(receiveFile);
        EditOf(1050).SetWindowText(size);
        EditOf(1049).SetWindowText(address);
        w.Execute();
    }
    // Every line logged for a piece of Set that went through.
    static Lines SetPieceLog(int piece, int count) {
        // The first "@1 0" answers the command line, the second one the payload that follows it.
        return {"Transfer [" + std::to_string(piece) + "/" + std::to_string(count) + "]", "@1 0", "@1 0"};
    }

    PageOnLink w;
    QuietLineClock clock{0xFFFF0000u};  // after the fixture's own clock, so that it is the one in force
    FlashUnit unit{w.link.peer};
    FlashFrontend frontend;
    toolkit::Frontend* previous = nullptr;
    std::string dir;
};

TEST_F(FlashPage, ImageGoesOutInPiecesOf262144) {
    struct Row {
        size_t size;
        Lines lines;
    };
    // The last piece carries the remainder: 300000 - 262144 = 37856. An image of exactly one piece
    // is not followed by an empty second one, and one byte more makes a piece of size 1.
    const Row rows[] = {
        {300000, {"!1 IFL 000000 262144", "!1 IFL 040000 37856"}},
        {262144, {"!1 IFL 000000 262144"}},
        {262145, {"!1 IFL 000000 262144", "!1 IFL 040000 1"}},
        {1, {"!1 IFL 000000 1"}},
    };
    // The unit keeps its lines over all rows; this marks where the current row's lines begin.
    size_t linesBefore = 0;
    std::vector<uint8_t> written;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        // Empties the log, so that below it holds this row's transfer alone.
        w.window.OnClear();
        const std::vector<uint8_t> image = Pattern(row.size, static_cast<uint8_t>(row.size));
        Set(WriteImage("image.bin", image));
        const Lines all = unit.Lines();
        EXPECT_EQ(Lines(all.begin() + static_cast<long>(linesBefore), all.end()), row.lines);
        linesBefore = all.size();
        Lines log;
        for (size_t k = 0; k < row.lines.size(); ++k) {
            const Lines piece = SetPieceLog(static_cast<int>(k + 1), static_cast<int>(row.lines.size()));
            log.insert(log.end(), piece.begin(), piece.end());
        }
        EXPECT_EQ(w.LogLines(), log);
        written.insert(written.end(), image.begin(), image.end());
        EXPECT_EQ(unit.Written(), written);
        const protocol::Outcome outcome = w.window.Page(30).LastOutcome();
        EXPECT_TRUE(outcome.Complete());
        EXPECT_EQ(outcome.pieces, row.lines.size());
    }
    EXPECT_TRUE(frontend.boxes.empty());
}

TEST_F(FlashPage, RbfImagesCarryTheirLengthInFront) {
    const std::vector<uint8_t> file = Pattern(1000, 3);
    Set(WriteImage("fpga.rbf", file));
    // The file length, 1000 = 0x3E8, as four bytes with the highest first. They count as part of
    // the image, so the line announces 1004 bytes.
    std::vector<uint8_t> expected = {0x00, 0x00, 0x03, 0xE8};
    expected.insert(expected.end(), file.begin(), file.end());
    EXPECT_EQ(unit.Lines(), (Lines{"!1 IFL 000000 1004"}));
    EXPECT_EQ(unit.Written(), expected);

    Set(WriteImage("FPGA.RBF", file));  // the ending counts in lower case only
    EXPECT_EQ(unit.Lines().back(), "!1 IFL 000000 1000");
    const std::vector<uint8_t> written = unit.Written();
    ASSERT_EQ(written.size(), 2004u);
    // Skips the 1004 bytes of the first transfer; what remains is the second file with no length
    // in front.
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 1004, written.end()), file);
}

TEST_F(FlashPage, ImagesOverFourMegabytesAreRefusedBeforeAnythingIsSent) {
    struct Row {
        const char* name;
        size_t size;
        bool accepted;
    };
    // The limit of 4194304 bytes applies to what is sent, so the four length bytes of an .rbf
    // count: 4194300 + 4 still fits, one byte more does not.
    const Row rows[] = {
        {"max.bin", 4194304, true},  {"over.bin", 4194305, false},
        {"max.rbf", 4194300, true},  {"over.rbf", 4194301, false},
    };
    size_t linesBefore = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frontend.boxes.clear();
        Set(WriteImage(row.name, std::vector<uint8_t>(row.size, 0x5A)));
        const size_t lines = unit.LinesSeen();
        if (row.accepted) {
            EXPECT_TRUE(frontend.boxes.empty());
            // 4194304 / 262144 = 16 pieces, with one command line each.
            EXPECT_EQ(lines - linesBefore, 16u);
        } else {
            EXPECT_EQ(frontend.boxes, (Lines{"File size is over 4.0000MB"}));
            EXPECT_EQ(lines, linesBefore);
        }
        linesBefore = lines;
    }
}

TEST_F(FlashPage, StartAddressIsReadAsHexadecimal) {
    struct Row {
        const char* text;
        Lines lines;
    };
    // Reading skips leading blanks and an optional 0x, stops at the first character that is no hex
    // digit, and gives 0 when there is none. A number too large for 32 bits becomes FFFFFFFF. The
    // line pads to six digits but does not cut longer addresses: FFFFFFF + 40000 = 1003FFFF.
    const Row rows[] = {
        {"1000", {"!1 IFL 001000 262144", "!1 IFL 041000 1"}},
        {"0x1000", {"!1 IFL 001000 262144", "!1 IFL 041000 1"}},
        {"", {"!1 IFL 000000 262144", "!1 IFL 040000 1"}},
        {"xyz", {"!1 IFL 000000 262144", "!1 IFL 040000 1"}},
        {"  ab zz", {"!1 IFL 0000AB 262144", "!1 IFL 0400AB 1"}},
        {"FFFFFFF", {"!1 IFL FFFFFFF 262144", "!1 IFL 1003FFFF 1"}},
        {"FFFFFFFF", {"!1 IFL FFFFFFFF 262144", "!1 IFL 03FFFF 1"}},  // wraps in 32 bits
        {"123456789", {"!1 IFL FFFFFFFF 262144", "!1 IFL 03FFFF 1"}},
    };
    // One byte over a piece, so that each row also shows the address computed for a second piece.
    const std::string image = WriteImage("image.bin", Pattern(kPiece + 1, 9));
    size_t linesBefore = 0;
    for (const Row& row : rows) {
        Set(image, row.text);
        const Lines all = unit.Lines();
        EXPECT_EQ(Lines(all.begin() + static_cast<long>(linesBefore), all.end()), row.lines) << row.text;
        linesBefore = all.size();
    }
}

TEST_F(FlashPage, ReqReadsThePiecesIntoTheReceiveFile) {
    const std::string file = dir + "/readback.bin";
    Req(file, "600000", "10");
    // 600000 - 2 * 262144 = 75712 for the last piece. The start address "10" is 0x10 and is
    // carried into each piece's address.
    EXPECT_EQ(unit.Lines(), (Lines{"?1 IFL 000010 262144", "?1 IFL 040010 262144", "?1 IFL 080010 75712"}));
    EXPECT_EQ(w.LogLines(), (Lines{"Transfer [1/3]", "@1 0", "Data Received", "Transfer [2/3]", "@1 0",
                                   "Data Received", "Transfer [3/3]", "@1 0", "Data Received"}));
    const std::vector<uint8_t> got = ReadFile(file);
    ASSERT_EQ(got.size(), 600000u);
    // Byte i of the file comes from flash address 0x10 + i, so a lost, doubled or swapped stretch
    // shows up at its first wrong byte.
    for (uint32_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], FlashUnit::FlashByte(0x10 + i)) << i;
}

TEST_F(FlashPage, AnIncompletePieceEndsTheReadBackWithTheGoodPiecesKept) {
    PieceScript shortPiece;
    shortPiece.reqBytes = 1000;
    // Scripts are keyed by the index of the command line, counted from 0, so this one hits the
    // second piece. The unit gives its go-ahead and then sends 1000 bytes in place of 262144.
    unit.Script(1, shortPiece);
    const std::string file = dir + "/readback.bin";
    Req(file, "600000");
    EXPECT_EQ(w.LogLines(), (Lines{"Transfer [1/3]", "@1 0", "Data Received", "Transfer [2/3]", "@1 0",
                                   "Receive error."}));
    EXPECT_EQ(unit.LinesSeen(), 2u);  // the third piece is not asked for
    const std::vector<uint8_t> got = ReadFile(file);
    // The 1000 bytes that did arrive are not in the file: it ends exactly at the last complete
    // piece.
    ASSERT_EQ(got.size(), kPiece);
    EXPECT_EQ(got[kPiece - 1], FlashUnit::FlashByte(kPiece - 1));
}

TEST_F(FlashPage, EachFailureEndsTheTransferWithItsLineAndItsOutcome) {
    struct Row {
        const char* name;
        PieceScript first;
        Lines log;
        protocol::Ending ending;
    };
    PieceScript silent;
    silent.lineReply = "";
    PieceScript otherId;
    // The line went to ID 1, so an answer from ID 2 is no go-ahead even though its result is 0.
    otherId.lineReply = "@2 0\r";
    PieceScript noPayloadReply;
    noPayloadReply.payloadReply = "";
    PieceScript refusedPayload;
    refusedPayload.payloadReply = "@1 1\r";
    const Row rows[] = {
        {"no reply to the line", silent, {"Transfer [1/2]", "Receive error."}, protocol::Ending::LineFailure},
        {"not the go-ahead", otherId, {"Transfer [1/2]", "@2 0", "Response error."}, protocol::Ending::Refused},
        {"no reply after the payload", noPayloadReply, {"Transfer [1/2]", "@1 0", "Receive error."},
         protocol::Ending::LineFailure},
        // The log adds no line of its own here; the outcome still says the image is not all in.
        {"payload refused", refusedPayload, {"Transfer [1/2]", "@1 0", "@1 1"}, protocol::Ending::Refused},
    };
    // Ten bytes over a piece make two pieces, so a transfer that wrongly went on after the failure
    // would show as a second line.
    const std::string image = WriteImage("image.bin", Pattern(kPiece + 10, 1));
    size_t linesBefore = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The unit counts lines over the whole test, so the script is placed at the index of the
        // line this row is about to send.
        unit.Script(linesBefore, row.first);
        w.window.OnClear();
        Set(image);
        EXPECT_EQ(w.LogLines(), row.log);
        EXPECT_EQ(unit.LinesSeen(), linesBefore + 1);  // nothing after the failed piece
        linesBefore = unit.LinesSeen();
        const protocol::Outcome outcome = w.window.Page(30).LastOutcome();
        EXPECT_EQ(outcome.ending, row.ending);
        EXPECT_TRUE(outcome.EndedEarly());
        // The piece number counts from 1 and names the piece that failed, not the number of pieces
        // completed.
        EXPECT_EQ(outcome.piece, 1u);
        EXPECT_EQ(outcome.pieces, 2u);
    }
}

TEST_F(FlashPage, ALineGoneDuringThePayloadIsADataSendError) {
    PieceScript hangUp;
    // The unit still answers the line, so "@1 0" is logged, and then drops the link. The failure
    // is therefore met while sending the payload and not while waiting for a reply.
    hangUp.hangUpAfterLineReply = true;
    unit.Script(0, hangUp);
    Set(WriteImage("image.bin", Pattern(kPiece, 2)));
    EXPECT_EQ(w.LogLines(), (Lines{"Transfer [1/1]", "@1 0", "Data send error."}));
}

TEST_F(FlashPage, FileProblemsAreBoxesAndNothingIsSent) {
    struct Row {
        const char* name;
        bool req;
        std::string file;
        std::string size;
        const char* box;
        protocol::Ending ending;
    };
    using enum protocol::Ending;
    // The ending separates the two kinds of refusal: FileError when a file cannot be opened or
    // read, NotStarted when there is nothing to transfer. "abc" has no digits and counts as size
    // 0. The size is unused in the Set rows.
    std::vector<Row> rows = {
        {"missing image", false, dir + "/missing.bin", "", "File Open Error", FileError},
        {"a folder", false, dir, "", "File Read Error", FileError},
        {"empty image", false, WriteImage("empty.bin", {}), "", "No data to transfer (size 0).", NotStarted},
        {"receive file in a missing folder", true, dir + "/no/such/file", "100", "File Oepn Error.", FileError},
        {"nothing to read", true, dir + "/zero.bin", "0", "No data to transfer (size 0).", NotStarted},
        {"no digits", true, dir + "/zero.bin", "abc", "No data to transfer (size 0).", NotStarted},
    };
#ifndef _WIN32
    // Opening a FIFO nobody writes to must not hold the window for ever.
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    rows.push_back({"a FIFO", false, fifo, "", "No data to transfer (size 0).", NotStarted});
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frontend.boxes.clear();
        row.req ? Req(row.file, row.size) : Set(row.file);
        EXPECT_EQ(frontend.boxes, (Lines{row.box}));
        EXPECT_EQ(w.window.Page(30).LastOutcome().ending, row.ending);
    }
    // Checked once after all rows: had one of them sent a line, its bytes would be waiting here.
    EXPECT_TRUE(w.link.peer.Drain(std::chrono::milliseconds(50)).empty());
    EXPECT_FALSE(std::filesystem::exists(dir + "/zero.bin"));  // a refused read-back empties no file
}

TEST_F(FlashPage, AReceiveFileThatCannotBeWrittenEndsTheTransferAndSaysSo) {
    // On Linux this device opens normally and fails each write as if the disk were full, so the
    // error comes only after the first piece has been received.
    Req("/dev/full", "600000");
    EXPECT_EQ(w.LogLines(), (Lines{"Transfer [1/3]", "@1 0", "Data Received"}));
    EXPECT_EQ(frontend.boxes, (Lines{"File Write Error."}));
    // The two remaining pieces are not asked for once the first cannot be stored.
    EXPECT_EQ(unit.LinesSeen(), 1u);
    const protocol::Outcome outcome = w.window.Page(30).LastOutcome();
    EXPECT_EQ(outcome.ending, protocol::Ending::FileError);
    EXPECT_EQ(outcome.piece, 1u);
}

std::mutex g_debugLock;
std::vector<std::string> g_debug;
// The sink is set as a plain function pointer and cannot carry state, hence the globals; the lock
// guards the list against text arriving from another thread.
void CaptureDebug(std::string_view text) {
    std::lock_guard<std::mutex> hold(g_debugLock);
    g_debug.emplace_back(text);
}

TEST_F(FlashPage, EachPiecesPayloadIsMarkedOnTheDebugChannel) {
    g_debug.clear();
    platform::SetDebugSink(&CaptureDebug);
    Set(WriteImage("image.bin", Pattern(kPiece + 5, 6)));
    // The sink comes out before the list is read, so later debug text does not reach it.
    platform::SetDebugSink(nullptr);
    std::lock_guard<std::mutex> hold(g_debugLock);
    // Two pieces, so two pairs: each payload is closed off before the next one begins.
    EXPECT_EQ(g_debug, (Lines{"Data send.", "Data send complete.", "Data send.", "Data send complete."}));
}

}  // namespace
