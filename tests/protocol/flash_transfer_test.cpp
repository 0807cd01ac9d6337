// The flash transfer as an operation with no window and no application
// object: on a link with its own port against the simulated unit, with a log of its
// own; the lines, the pieces, the unit's flash and the outcome of each way
// it can end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "support/link_fixture.h"
#include "protocol/flash_transfer.h"
#include "sim_process.h"
#include "support/byte_pattern.h"
#include "support/file_bytes.h"
#include "support/manual_clock.h"

namespace {

using Lines = std::vector<std::string>;
using protocol::Ending;
constexpr uint32_t kPiece = protocol::kFlashPieceSize;

struct LogLines final : LogSink {
    Lines lines;
    std::vector<uint32_t> ticks;  // the tick count at each line
    void AppendLog(std::string_view text) override {
        lines.emplace_back(text);
        ticks.push_back(platform::GetTickCount());
    }
    // The tick count at the first line that is `text`.
    std::optional<uint32_t> TickOf(const std::string& text) const {
        const auto at = std::find(lines.begin(), lines.end(), text);
        if (at == lines.end()) return std::nullopt;
        return ticks[static_cast<size_t>(at - lines.begin())];
    }
};

struct StepsSeen final : protocol::FlashSteps {
    std::vector<uint32_t> pieces;
    int payloads = 0;
    std::vector<uint32_t> payloadStarts;  // the tick count as each payload began
    void StartPiece(uint32_t piece) override { pieces.push_back(piece); }
    void BeginPayload() override {
        ++payloads;
        payloadStarts.push_back(platform::GetTickCount());
    }
    // The request to end comes as this piece starts (0: never).
    uint32_t stopInPiece = 0;
    bool Stopping() override { return stopInPiece != 0 && !pieces.empty() && pieces.back() >= stopInPiece; }
};

// Gives the transfer up once `after` bytes have moved, as a request to end does.
struct GiveUpAfter final : LinkActivity {
    explicit GiveUpAfter(uint32_t bytes) : after(bytes) {}
    uint32_t after;
    uint32_t moved = 0;
    bool OnLinkActivity(uint32_t count) override {
        moved += count;
        return moved < after;
    }
};

class FlashTransfer : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override {
        session.Close();
        sim.reset();
        std::filesystem::remove_all(dir);
    }
    void Start(std::vector<std::string> simArgs = {}) {
        session.Close();
        simArgs.insert(simArgs.end(), {"--flash", flash});
        sim = std::make_unique<SimProcess>(simArgs);
        ASSERT_FALSE(sim->Path().empty()) << sim->ErrorOutput();
        ASSERT_EQ(session.Open(1, sim->Path()), kPortOk);
    }
    protocol::Outcome Write(const std::vector<uint8_t>& image, uint32_t address = 0) {
        protocol::FlashRequest request = next;
        request.address = address;
        request.total = static_cast<uint32_t>(image.size());
        request.image = image.data();
        return Run(request);
    }
    protocol::Outcome Read(uint32_t size, const std::string& path, uint32_t address = 0) {
        protocol::ReceiveFile file;
        EXPECT_TRUE(file.Open(path));
        std::vector<uint8_t> piece(kPiece);
        protocol::FlashRequest request = next;
        request.set = false;
        request.address = address;
        request.total = size;
        request.buffer = piece.data();
        protocol::FilePieces pieces(file);
        request.sink = &pieces;
        return Run(request);
    }
    protocol::Outcome Run(const protocol::FlashRequest& request) {
        log = LogLines();
        const uint32_t stopInPiece = steps.stopInPiece;
        steps = StepsSeen();
        steps.stopInPiece = stopInPiece;
        session.ClearReceiveRing();
        return protocol::RunFlashTransfer(session, log, request, steps);
    }

    // A time limit runs out once the line has gone quiet.
    std::optional<QuietLineClock> clock{std::in_place, 0};
    std::string dir = TempFlashPath() + ".d";
    std::string flash = dir + "/flash.bin";
    std::unique_ptr<SimProcess> sim;
    PortLink session;
    LogLines log;
    StepsSeen steps;
    protocol::FlashRequest next;  // the range and retries of the next transfer
};

TEST_F(FlashTransfer, WritesAndReadsBackInPieces) {
    Start();
    struct Row {
        size_t size;
        uint32_t address;
        uint32_t pieces;
    };
    const Row rows[] = {{1000, 0, 1}, {kPiece, 0x100, 1}, {kPiece + 1, 0x40000, 2}, {600000, 0x123, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        const std::vector<uint8_t> image = Pattern(row.size, static_cast<uint32_t>(row.size));
        const protocol::Outcome written = Write(image, row.address);
        EXPECT_TRUE(written.Complete());
        EXPECT_EQ(written.pieces, row.pieces);
        EXPECT_EQ(log.lines.size(), 3u * row.pieces);
        EXPECT_EQ(log.lines.front(), "Transfer [1/" + std::to_string(row.pieces) + "]");
        EXPECT_EQ(steps.pieces.size(), row.pieces);
        EXPECT_EQ(steps.payloads, static_cast<int>(row.pieces));
        EXPECT_EQ(ReadFile(flash, row.address, row.size), image);

        const std::string back = dir + "/back.bin";
        const protocol::Outcome read = Read(static_cast<uint32_t>(row.size), back, row.address);
        EXPECT_TRUE(read.Complete());
        EXPECT_EQ(log.lines.back(), "Data Received");
        EXPECT_EQ(ReadFile(back), image);
    }
}

TEST_F(FlashTransfer, AnRbfImageGoesOutBehindItsLength) {
    Start();
    const std::vector<uint8_t> file = Pattern(1000, 3);
    const std::string path = dir + "/fpga.rbf";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), 1000);
    std::vector<uint8_t> image(protocol::kFlashImageLimit);
    uint32_t total = 0;
    ASSERT_EQ(protocol::LoadFlashImage(path, image.data(), &total), protocol::ImageStatus::Ok);
    ASSERT_EQ(total, 1004u);
    image.resize(total);
    EXPECT_TRUE(Write(image).Complete());
    EXPECT_EQ(ReadFile(flash, 0, 4), (std::vector<uint8_t>{0x00, 0x00, 0x03, 0xE8}));
    EXPECT_EQ(ReadFile(flash, 4, 1000), file);
}

// Each way a transfer of three pieces can end short: its last lines, and the
// outcome naming the piece it ended in.
TEST_F(FlashTransfer, EachFailureEndsAtItsPieceWithItsOutcome) {
    struct Row {
        const char* name;
        std::vector<std::string> simArgs;
        bool read;
        Lines lastLines;
        Ending ending;
        uint32_t piece;
    };
    const Row rows[] = {
        {"no reply to a piece's line", {"--no-reply", "--fault-on", "2"}, false, {"Transfer [2/3]", "Receive error."},
         Ending::LineFailure, 2},
        {"not the go-ahead", {"--wrong-id"}, false, {"Transfer [1/3]", "@2 0", "Response error."}, Ending::Refused, 1},
        {"payload refused", {"--refuse-payload", "--fault-on", "3"}, false, {"Transfer [3/3]", "@1 0", "@1 1"},
         Ending::Refused, 3},
        // The line of the first piece and its payload are in; the unit hangs up instead of answering.
        {"no reply after the payload", {"--hangup-after", "262165"}, false, {"Transfer [1/3]", "@1 0", "Receive error."},
         Ending::LineFailure, 1},
        {"the line gone during a payload", {"--hangup-after", "5000"}, false, {"Transfer [1/3]", "@1 0", "Data send error."},
         Ending::LineFailure, 1},
        {"a piece of the read short", {"--short-payload", "1000", "--fault-on", "2"}, true,
         {"Transfer [2/3]", "@1 0", "Receive error."}, Ending::LineFailure, 2},
    };
    const std::vector<uint8_t> image = Pattern(600000, 7);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Start(row.simArgs);
        const std::string back = dir + "/back.bin";
        const protocol::Outcome outcome = row.read ? Read(600000, back) : Write(image);
        ASSERT_GE(log.lines.size(), row.lastLines.size());
        EXPECT_EQ(Lines(log.lines.end() - static_cast<long>(row.lastLines.size()), log.lines.end()), row.lastLines);
        EXPECT_EQ(outcome.ending, row.ending);
        EXPECT_EQ(outcome.piece, row.piece);
        EXPECT_EQ(outcome.pieces, 3u);
        EXPECT_TRUE(outcome.EndedEarly());
        EXPECT_EQ(steps.pieces.back(), row.piece);  // no piece after the one that failed
        if (row.read) {
            EXPECT_EQ(ReadFile(back), ReadFile(flash, 0, (row.piece - 1) * kPiece));
        }
    }
}

// A request to end gives the wait up in the middle of a piece, as the
// activity answers; the outcome says where.
TEST_F(FlashTransfer, GivingUpMidPieceEndsTheTransferThere) {
    clock.reset();  // the activity is due by the real time a payload takes
    Start({"--baud", "4000000"});
    struct Row {
        const char* name;
        bool read;
        const char* lastLine;
    };
    const Row rows[] = {{"write", false, "Data send error."}, {"read", true, "Receive error."}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GiveUpAfter giveUp(kPiece + 100000);
        session.SetActivity(&giveUp);
        const protocol::Outcome outcome = row.read ? Read(3 * kPiece, dir + "/back.bin") : Write(Pattern(3 * kPiece, 8));
        session.SetActivity(nullptr);
        EXPECT_EQ(outcome.ending, Ending::LineFailure);
        EXPECT_EQ(outcome.piece, 2u);
        EXPECT_EQ(log.lines.back(), row.lastLine);
        if (row.read) {
            EXPECT_EQ(std::filesystem::file_size(dir + "/back.bin"), kPiece);
        }
        Start({"--baud", "4000000"});  // a unit left in the middle of a payload: a fresh one
    }
}

// A fault that hits once: the piece is sent again, once the line has gone
// quiet and the unit has answered who it is, and the transfer completes.
// A fault of the simulated unit, and the piece of the write or read it hits.
struct FaultRow {
    const char* name;
    std::vector<std::string> simArgs;
    bool read;
    uint32_t piece;
};

TEST_F(FlashTransfer, APieceThatFailsOnceIsSentAgainAfterTheUnitAnswers) {
    const FaultRow rows[] = {
        {"no reply to a piece's line", {"--no-reply", "--fault-on", "2"}, false, 2},
        {"payload refused", {"--refuse-payload", "--fault-on", "3"}, false, 3},
        {"a piece of the read short", {"--short-payload", "1000", "--fault-on", "2"}, true, 2},
    };
    const std::vector<uint8_t> image = Pattern(600000, 9);
    next.retries = 1;
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.name);
        Start();
        if (row.read) {
            ASSERT_TRUE(Write(image).Complete());  // something to read back
        }
        Start(row.simArgs);
        const std::string back = dir + "/back.bin";
        const protocol::Outcome outcome = row.read ? Read(600000, back) : Write(image);
        EXPECT_TRUE(outcome.Complete()) << protocol::Describe(outcome);
        EXPECT_EQ(outcome.retries, 1u);
        const std::string prefix = "Retry 1/1 of piece " + std::to_string(row.piece) + "/3: ";
        const auto failed = std::find(log.lines.begin(), log.lines.end(), prefix + "the piece failed; bringing the line back in step");
        ASSERT_NE(failed, log.lines.end()) << ::testing::PrintToString(log.lines);
        EXPECT_EQ(Lines(failed + 1, failed + 6),
                  (Lines{prefix + "waiting for a quiet line", prefix + "asking the unit (IA1), 1 of 3", "@1 0 TR-MX8QN-L",
                         prefix + "sending the piece again", "Transfer [" + std::to_string(row.piece) + "/3]"}));
        EXPECT_EQ(row.read ? ReadFile(back) : ReadFile(flash, 0, image.size()), image);
    }
}

// A unit that refuses every time costs the retries and no more; one that
// does not come back in step is not sent the piece again; nor is one whose
// transfer is being stopped. Each ends as it would without retries (a stop
// as stopped).
TEST_F(FlashTransfer, APieceIsSentAgainOnlyWhileRetriesLastAndTheUnitAnswers) {
    const std::vector<uint8_t> image = Pattern(600000, 10);
    next.retries = 2;
    Start({"--wrong-id"});
    protocol::Outcome outcome = Write(image);
    EXPECT_EQ(outcome.ending, Ending::Refused);
    EXPECT_EQ(outcome.piece, 1u);
    EXPECT_EQ(outcome.retries, 2u);
    EXPECT_EQ(log.lines.back(), "Response error.");
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Transfer [1/3]"), 3);

    Start({"--no-reply"});
    outcome = Write(image);
    EXPECT_EQ(outcome.ending, Ending::LineFailure);
    EXPECT_EQ(outcome.retries, 0u);
    EXPECT_EQ(log.lines.back(), "Retry 1/2 of piece 1/3: the unit does not answer");
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Receive error."), 1 + protocol::kResyncAsks);

    Start({"--no-reply", "--fault-on", "2"});
    steps.stopInPiece = 2;
    outcome = Write(image);
    EXPECT_EQ(outcome.ending, Ending::Stopped);
    EXPECT_EQ(outcome.retries, 0u);
    EXPECT_EQ(outcome.piece, 2u);
    EXPECT_EQ(log.lines.back(), "Receive error.");
}

// A line that hangs up is gone for good: the piece it took down is not sent
// again, nor is the unit asked who it is, however many retries are left.
TEST_F(FlashTransfer, ALineThatHangsUpEndsTheTransferWithoutRetries) {
    const FaultRow rows[] = {
        {"in the middle of a payload sent", {"--hangup-after", std::to_string(kPiece + 40000)}, false, 2},
        {"waiting for the reply after a payload", {"--hangup-after", std::to_string(kPiece + 21)}, false, 1},
        {"in the middle of a payload read", {"--hangup-after-sent", std::to_string(kPiece + 40000)}, true, 2},
    };
    const std::vector<uint8_t> image = Pattern(600000, 14);
    next.retries = 2;
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.read) {
            Start();
            ASSERT_TRUE(Write(image).Complete());  // something to read back
        }
        Start(row.simArgs);
        const protocol::Outcome outcome = row.read ? Read(600000, dir + "/back.bin") : Write(image);
        EXPECT_EQ(outcome.ending, Ending::LineFailure);
        EXPECT_EQ(outcome.piece, row.piece);
        EXPECT_EQ(outcome.retries, 0u);
        EXPECT_FALSE(session.LineFailure().empty());
        for (const std::string& line : log.lines) {
            EXPECT_EQ(line.find("asking the unit"), std::string::npos) << line;
            EXPECT_EQ(line.find("sending the piece again"), std::string::npos) << line;
        }
        EXPECT_EQ(std::count(steps.pieces.begin(), steps.pieces.end(), row.piece), 1);
    }
}

// A request to end that comes while the pieces go at full speed (no wait
// long enough for the link to ask its activity) ends the transfer before
// the next piece: the piece on the way completes, no other is started.
TEST_F(FlashTransfer, AStopRequestEndsTheTransferBeforeTheNextPiece) {
    const std::vector<uint8_t> image = Pattern(4 * kPiece, 13);
    struct Row {
        const char* name;
        bool read;
        uint32_t stopInPiece;
    };
    const Row rows[] = {{"write, in piece 1", false, 1}, {"write, in piece 3", false, 3}, {"read, in piece 2", true, 2}};
    next.retries = 2;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(flash);
        Start();  // a unit with an empty flash
        if (row.read) {
            ASSERT_TRUE(Write(image).Complete());
        }
        steps.stopInPiece = row.stopInPiece;
        const std::string back = dir + "/back.bin";
        const protocol::Outcome outcome = row.read ? Read(4 * kPiece, back) : Write(image);
        steps.stopInPiece = 0;
        EXPECT_EQ(outcome.ending, Ending::Stopped);
        EXPECT_EQ(outcome.piece, row.stopInPiece + 1);
        EXPECT_EQ(outcome.pieces, 4u);
        EXPECT_EQ(steps.pieces.back(), row.stopInPiece);
        EXPECT_EQ(log.lines.back(), row.read ? "Data Received" : "@1 0");
        const size_t done = row.stopInPiece * kPiece;
        EXPECT_EQ(row.read ? ReadFile(back) : ReadFile(flash, 0, done), std::vector<uint8_t>(image.begin(), image.begin() + done));
    }
}

// A unit that stops sending in the middle of a payload: with a
// stall limit the piece fails once no byte has come for longer than that,
// not at the piece's own limit of 512 s, and goes to the retry. The clock
// moves a second at a time while the line is quiet, so the tick count at
// the failure tells which limit ran out.
TEST_F(FlashTransfer, APayloadThatStopsFailsItsPieceAfterTheStallLimitAndIsRetried) {
    clock.reset();
    const QuietLineClock seconds(0, std::chrono::milliseconds(200), 1000);
    const std::vector<uint8_t> image = Pattern(600000, 12);
    Start();
    ASSERT_TRUE(Write(image).Complete());
    struct Row {
        uint32_t stallLimitMs;
        const char* stallLine;
    };
    const Row rows[] = {{10000, "The payload stalled: no byte for 10 s."}, {2500, "The payload stalled: no byte for 2.5 s."}};
    next.retries = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stallLimitMs);
        next.stallLimitMs = row.stallLimitMs;
        // The second piece's payload stops after 1000 bytes.
        Start({"--short-payload", "1000", "--fault-on", "2"});
        const std::string back = dir + "/back.bin";
        const protocol::Outcome outcome = Read(600000, back);
        EXPECT_TRUE(outcome.Complete()) << protocol::Describe(outcome);
        EXPECT_EQ(outcome.retries, 1u);
        const auto failed = std::find(log.lines.begin(), log.lines.end(), "Receive error.");
        ASSERT_NE(failed, log.lines.end()) << ::testing::PrintToString(log.lines);
        EXPECT_EQ(Lines(failed, failed + 3), (Lines{"Receive error.", row.stallLine,
                                                    "Retry 1/1 of piece 2/3: the piece failed; bringing the line back in step"}));
        ASSERT_GE(steps.payloadStarts.size(), 2u);
        const uint32_t waited = *log.TickOf("Receive error.") - steps.payloadStarts[1];
        EXPECT_GT(waited, row.stallLimitMs);
        EXPECT_LT(waited, row.stallLimitMs + 10000) << "not the piece's own limit";
        EXPECT_EQ(ReadFile(back), image);
    }
}

// A range of pieces: each at its own address with its own bytes, numbered
// as in the whole image.
TEST_F(FlashTransfer, ARangeOfPiecesMovesOnlyThosePieces) {
    Start();
    const std::vector<uint8_t> image = Pattern(3 * kPiece, 11);
    next.firstPiece = 2;
    next.lastPiece = 2;
    const protocol::Outcome outcome = Write(image, 0x1000);
    EXPECT_TRUE(outcome.Complete());
    EXPECT_EQ(steps.pieces, std::vector<uint32_t>{2});
    EXPECT_EQ(log.lines.front(), "Transfer [2/3]");
    EXPECT_EQ(ReadFile(flash, 0x1000 + kPiece, kPiece), std::vector<uint8_t>(image.begin() + kPiece, image.begin() + 2 * kPiece));
    EXPECT_NE(ReadFile(flash, 0x1000, 16), std::vector<uint8_t>(image.begin(), image.begin() + 16));

    next.lastPiece = 0;  // from piece 2 to the end
    const std::string back = dir + "/back.bin";
    EXPECT_TRUE(Read(3 * kPiece, back, 0x1000).Complete());
    EXPECT_EQ(steps.pieces, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(ReadFile(back), ReadFile(flash, 0x1000 + kPiece, 2 * kPiece));
}

}  // namespace
