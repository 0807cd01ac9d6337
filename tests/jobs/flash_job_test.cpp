// The flash job with no front end: against the simulated unit on a pty,
// with its one-time faults, heard through a listener that writes down what
// it hears in order. What the job returns is its record; nothing is written
// to a standard stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/unit_session.h"
#include "jobs/flash_job.h"
#include "platform/sha256.h"
#include "platform/termination.h"
#include "support/byte_pattern.h"
#include "support/file_bytes.h"
#include "support/manual_clock.h"
#include "unit_folder.h"

namespace {

constexpr size_t kPiece = 262144;
constexpr size_t kImageSize = 4 * kPiece;

// Every event but the transfer's readings, as one line each, in order; the
// readings apart (how many there are hangs on the time they took).
class RecordingListener : public JobListener {
public:
    void OnLogLine(std::string_view bytes) override { Hear("log " + std::string(bytes)); }
    void OnProgress(const toolkit::TransferProgress& reading) override { readings.push_back(reading); }
    void OnTransferEnded() override { Hear("ended"); }
    void OnRetry(uint32_t piece, uint32_t retry) override { Hear("retry " + Numbers({piece, retry})); }
    void OnRepaired(const std::vector<uint32_t>& pieces) override { Hear("repaired " + Numbers(pieces)); }
    void OnProblem(ProblemKind kind, std::string_view text) override {
        Hear((kind == ProblemKind::ErrorBox ? "box " : "refusal ") + std::string(text));
    }
    void OnNote(std::string_view text) override { Hear("note " + std::string(text)); }
    void OnOutcome(const protocol::Outcome& outcome) override {
        Hear(std::string("outcome ") + protocol::EndingWord(outcome.ending) + " " + Numbers({outcome.piece, outcome.pieces}));
    }
    void OnVerify(const std::optional<uint64_t>& difference) override {
        Hear(difference ? "verify differs " + std::to_string(*difference) : std::string("verify verified"));
    }
    void OnWritten(uint64_t bytes) override { Hear("written " + std::to_string(bytes)); }

    // The events that are no log line.
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        std::copy_if(heard.begin(), heard.end(), std::back_inserter(events), [](const std::string& e) { return e.rfind("log ", 0) != 0; });
        return events;
    }
    // Where `event` was heard; heard.size() when it was not.
    size_t IndexOf(const std::string& event) const {
        return static_cast<size_t>(std::find(heard.begin(), heard.end(), event) - heard.begin());
    }

    std::vector<std::string> heard;
    std::vector<toolkit::TransferProgress> readings;

protected:
    virtual void Hear(std::string event) { heard.push_back(std::move(event)); }

private:
    static std::string Numbers(const std::vector<uint32_t>& numbers) {
        std::string text;
        for (const uint32_t number : numbers) {
            if (!text.empty()) text += ' ';
            text += std::to_string(number);
        }
        return text;
    }
};

class FlashJobTest : public UnitFolder {
protected:
    void SetUp() override {
        UnitFolder::SetUp();
        imagePath = File("image.bin", image);
    }
    // The simulated unit behind a name of the test's own, so that a second
    // unit started later is the same port to the journal.
    void StartBehindLink(std::vector<std::string> simArgs = {}) {
        Start(std::move(simArgs));
        std::filesystem::remove(port);
        std::filesystem::create_symlink(sim->Path(), port);
    }
    FlashJobValues Write() const {
        FlashJobValues values;
        values.port = port;
        values.file = imagePath;
        values.verify = true;
        values.retries = 2;
        values.stallLimitSeconds = 10;
        values.journalFolder = dir + "/journal";
        return values;
    }
    FlashJobResult Run(const FlashJobValues& values, RecordingListener& listener) {
        UnitSession session;
        return RunFlashJob(values, session, listener);
    }
    bool FlashHoldsTheImage() { return ReadFile(flash, 0, image.size()) == image; }

    QuietLineClock clock{0};  // a time limit runs out once the line has gone quiet
    const std::vector<uint8_t> image = Pattern(kImageSize, 7);
    std::string imagePath;
    std::string port = dir + "/port";
    RecordingListener heard;
};

using Events = std::vector<std::string>;

TEST_F(FlashJobTest, ACleanWriteWithItsVerifyIsHeardInOrderAndRecorded) {
    StartBehindLink();
    const FlashJobResult result = Run(Write(), heard);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(heard.Events(), (Events{"ended", "outcome complete 4 4", "written 1048576", "ended", "outcome complete 4 4",
                                      "verify verified"}));
    EXPECT_EQ(heard.heard.front(), "log Transfer [1/4]");
    EXPECT_TRUE(FlashHoldsTheImage());

    const JobRecord& record = result.record;
    EXPECT_EQ(record.job, "flash-write");
    EXPECT_EQ(record.port, port);
    EXPECT_EQ(record.image, imagePath);
    EXPECT_EQ(record.length, kImageSize);
    EXPECT_EQ(record.sha256, platform::Sha256Hex(image.data(), image.size()));
    EXPECT_EQ(record.piecesDone, 4u);
    EXPECT_EQ(record.piecesTotal, 4u);
    EXPECT_EQ(record.retries, 0u);
    EXPECT_TRUE(record.repaired.empty());
    EXPECT_EQ(record.verify, "verified");
    EXPECT_FALSE(record.firstDifference);
    EXPECT_EQ(record.exitStatus, 0);
    EXPECT_EQ(record.failure, "");
    EXPECT_FALSE(record.start.empty());
    EXPECT_EQ(result.stoppedAt, 0u);

    // The readings climb to the whole image, sent and then read back.
    ASSERT_FALSE(heard.readings.empty());
    EXPECT_TRUE(heard.readings.front().sending);
    EXPECT_EQ(heard.readings.back().done, kImageSize);
    EXPECT_FALSE(heard.readings.back().sending);
}

// A reply lost once costs its piece a retry, heard just before the piece
// goes again; a payload byte corrupted once is found by the verify and
// its piece repaired.
TEST_F(FlashJobTest, ARetriedPieceAndARepairedPieceAreHeardWhereTheyHappen) {
    struct Row {
        const char* name;
        std::vector<std::string> fault;
        const char* event;     // heard once
        const char* logAfter;  // the log line right after it
        std::vector<uint32_t> repaired;
    };
    const Row rows[] = {
        {"a lost reply", {"--no-reply", "--fault-on", "3"}, "retry 3 1", "log Retry 1/2 of piece 3/4: sending the piece again", {}},
        {"a corrupted payload byte", {"--corrupt-payload", "5000", "--fault-on", "3"}, "repaired 3", "verify verified", {3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(flash);
        StartBehindLink(row.fault);
        RecordingListener listener;
        const FlashJobResult result = Run(Write(), listener);
        EXPECT_EQ(result.status, 0);
        const size_t at = listener.IndexOf(row.event);
        ASSERT_LT(at + 1, listener.heard.size()) << ::testing::PrintToString(listener.heard);
        EXPECT_EQ(listener.heard[at + 1], row.logAfter);
        EXPECT_EQ(listener.Events().back(), "verify verified");
        EXPECT_EQ(result.record.retries, 1u);
        EXPECT_EQ(result.record.repaired, row.repaired);
        EXPECT_EQ(result.record.verify, "verified");
        EXPECT_TRUE(FlashHoldsTheImage());
        sim.reset();
    }
}

// The unit goes away for good in piece 3: the job ends there and says so in
// its result and record; with a healthy unit on the same port, a resume
// sends only the pieces that are missing.
TEST_F(FlashJobTest, AJobThatEndedEarlyIsResumedWhereItStopped) {
    StartBehindLink({"--hangup-after", std::to_string(2 * kPiece + 100)});
    FlashJobValues values = Write();
    const FlashJobResult ended = Run(values, heard);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.stoppedAt, 3u);
    EXPECT_EQ(ended.pieces, 4u);
    EXPECT_EQ(ended.record.piecesDone, 2u);
    EXPECT_EQ(ended.record.verify, "not run");
    EXPECT_EQ(ended.record.exitStatus, 1);
    EXPECT_NE(ended.record.failure.find("the line failed"), std::string::npos) << ended.record.failure;
    const Events events = heard.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "written 524288"), events.end()) << ::testing::PrintToString(events);
    EXPECT_EQ(events.back().rfind("refusal the line failed: ", 0), 0u) << events.back();

    sim.reset();
    StartBehindLink();
    values.resume = true;
    RecordingListener resumed;
    const FlashJobResult done = Run(values, resumed);
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(resumed.heard.front(), "note resuming at piece 3 of 4");
    EXPECT_EQ(resumed.heard[1], "log Transfer [3/4]");
    EXPECT_EQ(done.record.piecesDone, 4u);
    EXPECT_EQ(done.record.verify, "verified");
    EXPECT_TRUE(FlashHoldsTheImage());

    // Done: the journal has forgotten the job, and nothing is sent.
    RecordingListener again;
    EXPECT_EQ(Run(values, again).status, 2);
    EXPECT_EQ(again.Events(), (Events{"refusal --resume: no journal entry for this port, unit ID, image and address; nothing sent"}));
}

// The listener of a child process that asks the program to end (Ctrl+C)
// once the unit has taken piece 2: its second reply to the piece.
class InterruptingListener final : public RecordingListener {
protected:
    void Hear(std::string event) override {
        if (event == "log @1 0" && ++m_replies == 4) platform::RequestTermination(SIGINT);
        RecordingListener::Hear(std::move(event));
    }

private:
    int m_replies = 0;  // two for each piece: the go-ahead, then the piece taken
};

// What a run in a child process heard and returned, one line each.
std::vector<std::string> RunInChild(const std::function<std::vector<std::string>()>& run) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string text;
        for (const std::string& line : run()) text += line + '\n';
        const bool written = ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 99);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Ctrl+C once piece 2 is in (in a child process: the request to end stays
// for the life of the process): no further piece is started, the job says
// what it got done, and the record names the signal.
TEST_F(FlashJobTest, CtrlCEndsTheJobBeforeTheNextPiece) {
    StartBehindLink();
    const std::vector<std::string> lines = RunInChild([this] {
        InterruptingListener listener;
        const FlashJobResult result = Run(Write(), listener);
        std::vector<std::string> said = listener.Events();
        said.push_back("status " + std::to_string(result.status));
        said.push_back("stopped at " + std::to_string(result.stoppedAt));
        said.push_back("pieces done " + std::to_string(result.record.piecesDone));
        said.push_back("failure " + result.record.failure);
        said.push_back("verify " + result.record.verify);
        return said;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"ended", "outcome stopped 3 4", "written 524288",
                                               "refusal stopped by SIGINT: sent 524288 of 1048576 bytes, in piece 2 of 4; "
                                               "port released",
                                               "status 130", "stopped at 3", "pieces done 2", "failure stopped by SIGINT",
                                               "verify not run"}));
    EXPECT_TRUE(ReadFile(flash, 0, 2 * kPiece) == std::vector<uint8_t>(image.begin(), image.begin() + 2 * kPiece));
}

// Problems before the port: an image that cannot be opened is the flash
// page's error box; a port that cannot be opened is its own box. Nothing
// is sent, and the status is 2.
TEST_F(FlashJobTest, AProblemBeforeAnythingIsSentIsHeardAsItsBox) {
    Start({"--verbose"});
    FlashJobValues noImage = Write();
    noImage.port = sim->Path();
    noImage.file = dir + "/no-such-image.bin";
    FlashJobValues noPort = Write();
    noPort.port = dir + "/no-such-port";
    const struct {
        const char* name;
        FlashJobValues values;
        const char* box;
    } rows[] = {
        {"no image", noImage, "box "},
        {"no port", noPort, "box COMM Port Open Error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingListener listener;
        const FlashJobResult result = Run(row.values, listener);
        EXPECT_EQ(result.status, 2);
        ASSERT_FALSE(listener.heard.empty());
        EXPECT_EQ(listener.heard.front().rfind(row.box, 0), 0u) << listener.heard.front();
        EXPECT_EQ(result.record.exitStatus, 2);
        EXPECT_EQ(result.record.failure, listener.heard.front().substr(4));
        EXPECT_EQ(result.record.piecesDone, 0u);
    }
    EXPECT_EQ(sim->ErrorOutput().find(" IFL "), std::string::npos) << "nothing sent";
}

}  // namespace
