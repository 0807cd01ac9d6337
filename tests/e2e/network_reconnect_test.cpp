// A port over the network whose connection goes: ser2net killed in the
// middle of a piece's payload and started again on the same port, or gone
// for good; a server that takes the connection and never answers; Ctrl+C
// while a connect waits. The console in this process, its time limits on
// the program's clock (a quiet line runs them out at once), or as a program
// of its own where a real signal ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <streambuf>
#include <thread>

#include "cli_process.h"
#include "cli_program.h"
#include "in_process.h"
#include "ser2net_process.h"
#include "support/byte_pattern.h"
#include "support/file_bytes.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t kPiece = 262144;

// Standard output of the console in this process: each whole line goes to
// `onLine` as it is written, on the thread that runs the job, so that the
// test acts at a given step of it.
class WatchedOutput final : public std::streambuf {
public:
    explicit WatchedOutput(std::function<void(const std::string&)> onLine) : m_onLine(std::move(onLine)) {}
    const Lines& Written() const { return m_lines; }

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        if (c != '\n') {
            m_line += static_cast<char>(c);
            return c;
        }
        m_lines.push_back(m_line);
        m_line.clear();
        if (m_onLine) m_onLine(m_lines.back());
        return c;
    }

private:
    std::function<void(const std::string&)> m_onLine;
    Lines m_lines;
    std::string m_line;
};

bool Holds(const std::string& line, const std::string& text) { return line.find(text) != std::string::npos; }

size_t Count(const Lines& lines, const std::string& text) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return Holds(l, text); }));
}

// The simulated unit behind ser2net, killed as a piece starts: the line the
// job sent the piece's command on is gone.
class NetworkReconnect : public WithSimulatedUnit {
protected:
    void SetUp() override {
        WithSimulatedUnit::SetUp();
        imagePath = File("image.bin", image);
        Start();
        server = std::make_unique<Ser2netProcess>(sim->Path());
        ASSERT_NE(server->Port(), 0) << "ser2net did not listen";
        url = server->Url();
    }
    void TearDown() override {
        server.reset();
        WithSimulatedUnit::TearDown();
    }

    // ser2net on the port it served before.
    void RestartServer() {
        const uint16_t port = server->Port();
        server = std::make_unique<Ser2netProcess>(sim->Path(), port);
        ASSERT_EQ(server->Port(), port) << "ser2net did not listen again";
    }

    // Kills ser2net as piece 2 starts, the first time it does.
    void KillInPieceTwo(const std::string& line) {
        if (line != "Transfer [2/2]" || killed) return;
        killed = true;
        server->Kill();
    }

    // The console on the network port; `onLine` hears each line of standard output.
    int CliWatched(std::vector<std::string> args, std::function<void(const std::string&)> onLine = {}) {
        args.insert(args.begin(), {"--port", url});
        WatchedOutput watched(std::move(onLine));
        std::ostream out(&watched);
        std::ostringstream err;
        const int status = RunCli(args, out, err);
        log = watched.Written();
        errors = err.str();
        return status;
    }

    bool FlashHoldsTheImage() const { return ReadFile(flash, 0, image.size()) == image; }

    const std::vector<uint8_t> image = Pattern(2 * kPiece, 28);
    std::string imagePath;
    std::unique_ptr<Ser2netProcess> server;
    std::string url;
    bool killed = false;
};

TEST_F(NetworkReconnect, AServerKilledInAPieceAndBackAfterTheFirstTryCostsThatPiece) {
    const std::string report = dir + "/report.jsonl";
    bool restarted = false;
    const int status = CliWatched({"flash-write", imagePath, "--verify", "--retries", "3", "--report", report},
                                  [&](const std::string& line) {
                                      KillInPieceTwo(line);
                                      // Back after the first connect has failed.
                                      if (Holds(line, "connect 1, after 0.5 s: ") && !restarted) {
                                          RestartServer();
                                          restarted = true;
                                      }
                                  });
    EXPECT_EQ(status, 0) << errors << ::testing::PrintToString(log);
    const std::string retry = "Retry 1/3 of piece 2/2: ";
    // The reason the connection went is the system's (a reset, a broken pipe).
    const auto gone = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.rfind(retry + "the connection is gone (" + url + ": ", 0) == 0 && Holds(line, "); connecting again");
    });
    ASSERT_NE(gone, log.end()) << ::testing::PrintToString(log);
    const Lines expected = {
        retry + "connect 1, after 0.5 s: " + url + ": cannot connect (Connection refused)",
        retry + "connect 2, after 1 s: connected",
        retry + "the piece failed; bringing the line back in step",
    };
    ASSERT_LT(expected.size(), static_cast<size_t>(log.end() - gone));
    EXPECT_EQ(Lines(gone + 1, gone + 1 + static_cast<ptrdiff_t>(expected.size())), expected);
    EXPECT_EQ(Count(log, retry + "sending the piece again"), 1u);
    EXPECT_EQ(log.back(), "verified");
    EXPECT_TRUE(FlashHoldsTheImage());

    std::ifstream lines(report);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    const nlohmann::json record = nlohmann::json::parse(line);
    EXPECT_EQ(record["reconnects"], 1);
    EXPECT_EQ(record["retries"], 1);
    EXPECT_EQ(record["verify"], "verified");
    EXPECT_EQ(record["exit_status"], 0);
}

// Gone for good: the tries end about 30 s after the line went (on the
// program's clock), the job ends with the command that goes on, and
// --resume finishes it once the server is back.
TEST_F(NetworkReconnect, AServerGoneForGoodEndsTheJobAndResumeFinishesItOnceItIsBack) {
    const int status =
        CliWatched({"flash-write", imagePath, "--verify", "--retries", "3"}, [&](const std::string& line) { KillInPieceTwo(line); });
    EXPECT_EQ(status, 1) << errors;
    const std::string retry = "Retry 1/3 of piece 2/2: ";
    const char* waits[] = {"0.5", "1", "2", "4", "8", "8"};  // the tries start at 0.5, 1.5, 3.5, 7.5, 15.5, 23.5 s
    for (size_t i = 0; i < std::size(waits); ++i) {
        const std::string attempt = retry + "connect " + std::to_string(i + 1) + ", after " + waits[i] + " s: " + url +
                                    ": cannot connect (Connection refused)";
        EXPECT_EQ(Count(log, attempt), 1u) << attempt << "\n" << ::testing::PrintToString(log);
    }
    EXPECT_EQ(Count(log, "connect 7,"), 0u);
    EXPECT_EQ(log.back(), retry + "the connection did not come back; the piece is not sent again");
    EXPECT_NE(errors.find("the line failed: " + url + ": "), std::string::npos) << errors;
    EXPECT_NE(errors.find("to go on from piece 2 of 2"), std::string::npos) << errors;

    RestartServer();
    EXPECT_EQ(CliWatched({"flash-write", imagePath, "--verify", "--retries", "3", "--resume"}), 0) << errors;
    EXPECT_NE(errors.find("resuming at piece 2 of 2"), std::string::npos) << errors;
    EXPECT_EQ(log.front(), "Transfer [2/2]");
    EXPECT_EQ(log.back(), "verified");
    EXPECT_TRUE(FlashHoldsTheImage());
}

// A server that takes the connection and never answers is a unit that does
// not answer: the reply's time limit, the resync's asks, the same log and
// status as a silent unit on its own line; no hang.
TEST_F(WithSimulatedUnit, AServerThatNeverAnswersEndsAsASilentUnitDoes) {
    const std::string image = File("image.bin", Pattern(5000, 3));
    Start({"--no-reply"});
    const int silentUnit = Cli({"flash-write", image});
    const Lines silentLog = log;
    ASSERT_EQ(silentUnit, 1);

    const SilentListener server;
    ASSERT_NE(server.Port(), 0);
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"--port", server.Url(), "flash-write", image}, out, err), silentUnit) << err.str();
    EXPECT_EQ(SplitLines(out.str()), silentLog);
    EXPECT_NE(err.str().find("to go on from piece 1 of 1"), std::string::npos) << err.str();
}

// ser2net killed while a piece's payload is on its way and started again at
// once on its port: the real program on the real clock connects again,
// brings the unit back in step and sends the piece again. The unit is paced
// (a piece takes 2.6 s), so that the kill falls in the payload, and gives up
// a payload that stopped after 200 ms.
TEST_F(CliProgram, AServerKilledInAPayloadAndStartedAgainAtOnceCostsThatPiece) {
    const std::vector<uint8_t> image = Pattern(kPiece, 6);
    const std::string path = File("image.bin", image);
    Start({"--baud", "1000000", "--payload-timeout", "200"});
    auto server = std::make_unique<Ser2netProcess>(sim->Path());
    ASSERT_NE(server->Port(), 0) << "ser2net did not listen";
    const uint16_t port = server->Port();
    CliProcess cli({"--port", server->Url(), "flash-write", path, "--verify", "--retries", "3"});
    ASSERT_TRUE(cli.WaitForOutput("Transfer [1/1]")) << cli.Out() << cli.Err();
    // The unit holds the first bytes of the piece: its payload is on its way.
    const std::vector<uint8_t> head(image.begin(), image.begin() + 1024);
    const std::vector<uint8_t> tail(image.end() - 1024, image.end());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (Flash(0, head.size()) != head && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(Flash(0, head.size()), head);
    // The unit is held still while ser2net goes, so that however this test
    // is scheduled the rest of the payload cannot land before the kill:
    // what ser2net has passed on waits in the pty, far less than a piece.
    sim->Signal(SIGSTOP);
    ASSERT_NE(Flash(kPiece - tail.size(), tail.size()), tail) << "the payload was through before the kill";
    server->Kill();
    sim->Signal(SIGCONT);
    server = std::make_unique<Ser2netProcess>(sim->Path(), port);
    ASSERT_EQ(server->Port(), port) << "ser2net did not listen again";
    EXPECT_EQ(cli.Wait(), 0) << cli.Out() << cli.Err();
    EXPECT_NE(cli.Out().find("Retry 1/3 of piece 1/1: the connection is gone ("), std::string::npos) << cli.Out();
    EXPECT_NE(cli.Out().find(": connected\n"), std::string::npos) << cli.Out();
    EXPECT_NE(cli.Out().find("Retry 1/3 of piece 1/1: sending the piece again"), std::string::npos) << cli.Out();
    EXPECT_NE(cli.Out().find("verified"), std::string::npos) << cli.Out();
    EXPECT_EQ(Flash(0, image.size()), image);
}

// Ctrl+C while a connect waits for its answer, and in the waits between
// the tries of a reconnect: the program ends at once with the stop's
// status, not at the connect's limit of 5 s or after the tries' 30 s.
TEST_F(CliProgram, CtrlCEndsAConnectAndTheWaitsOfAReconnectAtOnce) {
    const std::string image = File("image.bin", Pattern(2 * kPiece, 5));
    {
        SCOPED_TRACE("the first connect");
        const SilentListener full(true);
        ASSERT_NE(full.Port(), 0);
        CliProcess cli({"--port", full.Url(), "flash-write", image});
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!ConnectWaitsOn(full.Port()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(ConnectWaitsOn(full.Port()));
        const auto signalled = std::chrono::steady_clock::now();
        cli.Signal(SIGINT);
        EXPECT_EQ(cli.Wait(), 130) << cli.Err();
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s);
        EXPECT_EQ(cli.Err().find("COMM Port Open Error"), std::string::npos) << cli.Err();
        EXPECT_NE(cli.Err().find("stopped by SIGINT"), std::string::npos) << cli.Err();
    }
    {
        // An rfc2217:// port whose server takes the connection and never
        // answers its negotiation: Ctrl+C does not wait for the answers.
        SCOPED_TRACE("the server's first answers");
        const SilentListener silent;
        ASSERT_NE(silent.Port(), 0);
        const std::string url = "rfc2217://127.0.0.1:" + std::to_string(silent.Port());
        CliProcess cli({"--port", url, "flash-write", image});
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!UnreadBytesOn(silent.Port()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(UnreadBytesOn(silent.Port()));
        const auto signalled = std::chrono::steady_clock::now();
        cli.Signal(SIGINT);
        EXPECT_EQ(cli.Wait(), 130) << cli.Err();
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s);
        EXPECT_NE(cli.Err().find("stopped by SIGINT"), std::string::npos) << cli.Err();
    }
    Start({"--baud", "4000000", "--payload-timeout", "200"});
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        const std::string name = signalNumber == SIGINT ? "SIGINT" : "SIGTERM";
        SCOPED_TRACE("a reconnect's wait, " + name);
        Ser2netProcess server(sim->Path());
        ASSERT_NE(server.Port(), 0) << "ser2net did not listen";
        CliProcess cli({"--port", server.Url(), "flash-write", image, "--retries", "3"});
        ASSERT_TRUE(cli.WaitForOutput("Transfer [1/2]")) << cli.Out() << cli.Err();
        server.Kill();
        ASSERT_TRUE(cli.WaitForOutput("connect 1, after 0.5 s: ")) << cli.Out() << cli.Err();
        const auto signalled = std::chrono::steady_clock::now();
        cli.Signal(signalNumber);
        EXPECT_EQ(cli.Wait(), 128 + signalNumber) << cli.Err();
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s);
        EXPECT_EQ(cli.Out().find("connect 2,"), std::string::npos) << cli.Out();
        EXPECT_NE(cli.Out().find("Retry 1/3 of piece 1/2: stopped"), std::string::npos) << cli.Out();
        EXPECT_NE(cli.Err().find("stopped by " + name), std::string::npos) << cli.Err();
        EXPECT_NE(cli.Err().find("to go on from piece 1 of 2"), std::string::npos) << cli.Err();
    }
}

}  // namespace
