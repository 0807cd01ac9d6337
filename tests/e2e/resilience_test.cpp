// A flash job that meets a glitch: a piece that fails is sent again once the
// unit answers, a job that ends early says how to go on and goes on from
// there, a piece the read-back finds different is written again, and every
// unit leaves a record. In this process against the simulated unit, with its
// one-time faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

#include "in_process.h"
#include "support/byte_pattern.h"
#include "support/file_bytes.h"

namespace {

constexpr size_t kPiece = 262144;

class Resilience : public WithSimulatedUnit {
protected:
    void SetUp() override {
        WithSimulatedUnit::SetUp();
        imagePath = File("image.bin", image);
    }
    // The simulated unit behind a name of the test's own, so that a second
    // unit started later is the same port to the journal.
    void StartBehindLink(std::vector<std::string> simArgs = {}) {
        Start(std::move(simArgs));
        std::filesystem::remove(port);
        std::filesystem::create_symlink(sim->Path(), port);
    }
    int CliOnLink(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", port});
        std::ostringstream out, err;
        const int status = RunCli(args, out, err);
        log = SplitLines(out.str());
        errors = err.str();
        return status;
    }
    bool Logged(const std::string& text) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    // Piece command lines the unit has seen, from its --verbose output.
    size_t PieceLinesSeen() {
        const std::string seen = sim->ErrorOutput();
        size_t count = 0;
        for (size_t at = seen.find(" IFL "); at != std::string::npos; at = seen.find(" IFL ", at + 1)) ++count;
        return count;
    }

    const std::vector<uint8_t> image = Pattern(4 * kPiece, 7);
    std::string imagePath;
    std::string port = dir + "/port";
};

// One glitch on a middle piece costs that piece, not the job.
TEST_F(Resilience, AOneTimeFaultOnAMiddlePieceIsRetriedAndTheImageLandsWhole) {
    struct Row {
        const char* name;
        std::vector<std::string> fault;
        const char* logged;  // what the log shows of the way back
    };
    // Command lines: pieces 1..4 are lines 1..4 (a retry adds its IA1).
    const Row rows[] = {
        {"a lost reply", {"--no-reply", "--fault-on", "3"}, "Retry 1/2 of piece 3/4"},
        {"a unit reset in the payload", {"--reset-in-payload", "1000", "--fault-on", "3"}, "Retry 1/2 of piece 3/4"},
        {"a unit silent for a while", {"--silent-for", "1000", "--fault-on", "3"}, "Retry 1/2 of piece 3/4"},
        {"a corrupted payload byte", {"--corrupt-payload", "5000", "--fault-on", "3"}, "Repair: piece 3/4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(flash);
        Start(row.fault);
        EXPECT_EQ(Cli({"flash-write", imagePath, "--verify"}), 0) << errors;
        EXPECT_TRUE(Logged(row.logged)) << row.logged;
        EXPECT_EQ(log.back(), "verified");
        EXPECT_TRUE(ReadFile(flash, 0, image.size()) == image);
        sim.reset();
    }
}

// A unit that stops sending in the middle of a piece's payload: the piece
// fails once no byte has come for the stall limit (10 s unless given), and
// the retry brings it whole; the piece's own limit of 512 s never runs out.
// The clock moves a second at a time while the line is quiet.
TEST_F(Resilience, APayloadThatStallsGoesToTheRetryAfterTheStallLimit) {
    const std::vector<uint8_t> small = Pattern(600000, 15);
    const std::string smallPath = File("small.bin", small);
    const std::string back = dir + "/back.bin";
    const std::string step = "flash-read " + back + " --size 600000\n";
    const std::string recipe = File("recipe.txt", std::vector<uint8_t>(step.begin(), step.end()));
    struct Row {
        const char* name;
        const char* faultOn;  // the command whose payload stops
        std::vector<std::string> args;
        const char* stalled;
        std::string prefix;  // a recipe's step line
    };
    const Row rows[] = {
        {"a read, the limit by default", "2", {"flash-read", back, "--size", "600000"}, "The payload stalled: no byte for 10 s.", ""},
        // Commands 1 to 3 write, 4 and 5 read back.
        {"the read-back of a verify, a limit given", "5", {"flash-write", smallPath, "--verify", "--stall-limit", "3"},
         "The payload stalled: no byte for 3 s.", ""},
        {"a recipe's read step, the run's limit", "2", {"--stall-limit", "4", "run", recipe}, "The payload stalled: no byte for 4 s.", "1: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(flash);
        Start();
        ASSERT_EQ(Cli({"flash-write", smallPath}), 0) << errors;
        sim.reset();
        Start({"--short-payload", "1000", "--fault-on", row.faultOn});
        QuietLineClock seconds(0, std::chrono::milliseconds(200), 1000);
        EXPECT_EQ(Cli(row.args), 0) << errors;
        EXPECT_LT(seconds.Now(), 100000u) << "not the piece's own limit";
        const auto stalled = std::find(log.begin(), log.end(), row.prefix + row.stalled);
        ASSERT_NE(stalled, log.end()) << ::testing::PrintToString(log);
        EXPECT_EQ(*std::prev(stalled), row.prefix + "Receive error.");
        EXPECT_TRUE(Logged(row.prefix + "Retry 1/2 of piece 2/3: sending the piece again"));
        if (row.args.front() != "flash-write") {
            EXPECT_TRUE(ReadFile(back) == small);
        } else {
            EXPECT_EQ(log.back(), "verified");
        }
        sim.reset();
    }
}

TEST_F(Resilience, WithoutRetriesTheFirstFailureEndsTheJobAsOnThePage) {
    Start({"--no-reply", "--fault-on", "3"});
    EXPECT_EQ(Cli({"flash-write", imagePath, "--retries", "0"}), 1);
    EXPECT_FALSE(Logged("Retry"));
    EXPECT_EQ(log.back(), "Receive error.");
    EXPECT_NE(errors.find("to go on from piece 3 of 4"), std::string::npos) << errors;
}

// The unit goes away for good in piece 3: the job ends with the command
// that goes on; with a healthy unit on the same port, --resume sends only
// the pieces that are missing.
TEST_F(Resilience, AJobThatEndedEarlyGoesOnWhereItStopped) {
    StartBehindLink({"--hangup-after", std::to_string(2 * kPiece + 100)});
    EXPECT_EQ(CliOnLink({"flash-write", imagePath}), 1);
    const std::smatch hint = [&] {
        std::smatch m;
        std::regex_search(errors, m, std::regex("to go on from piece 3 of 4.*:\n  (.*)\n"));
        return m;
    }();
    ASSERT_FALSE(hint.empty()) << errors;
    EXPECT_NE(hint[1].str().find("--from-piece 3"), std::string::npos) << hint[1];

    StartBehindLink({"--verbose"});
    EXPECT_EQ(CliOnLink({"flash-write", imagePath, "--resume"}), 0) << errors;
    EXPECT_NE(errors.find("resuming at piece 3 of 4"), std::string::npos) << errors;
    EXPECT_EQ(log.front(), "Transfer [3/4]");
    EXPECT_EQ(PieceLinesSeen(), 2u);
    EXPECT_TRUE(ReadFile(flash, 0, image.size()) == image);
    // Done: the journal forgets the job.
    EXPECT_EQ(CliOnLink({"flash-write", imagePath, "--resume"}), 2);
}

TEST_F(Resilience, ResumeIsRefusedForAnotherJobAndNothingIsSent) {
    StartBehindLink({"--hangup-after", std::to_string(kPiece + 100)});
    ASSERT_EQ(CliOnLink({"flash-write", imagePath}), 1);
    StartBehindLink({"--verbose"});
    const std::string other = File("other.bin", Pattern(4 * kPiece, 8));
    struct Row {
        const char* name;
        std::vector<std::string> args;
    };
    const Row rows[] = {
        {"another image", {"flash-write", other, "--resume"}},
        {"another address", {"flash-write", imagePath, "--address", "40000", "--resume"}},
        {"another unit ID", {"--id", "2", "flash-write", imagePath, "--resume"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CliOnLink(row.args), 2);
        EXPECT_NE(errors.find("no journal entry"), std::string::npos) << errors;
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(PieceLinesSeen(), 0u);
}

TEST_F(Resilience, AReadGoesOnByAppendingToTheWholePiecesItHolds) {
    Start();
    ASSERT_EQ(Cli({"flash-write", imagePath}), 0) << errors;
    const std::string back = dir + "/back.bin";
    std::vector<uint8_t> head(image.begin(), image.begin() + 2 * kPiece);
    File("back.bin", head);
    ASSERT_EQ(Cli({"flash-read", back, "--size", std::to_string(image.size()), "--from-piece", "3"}), 0) << errors;
    EXPECT_EQ(log.front(), "Transfer [3/4]");
    EXPECT_TRUE(ReadFile(back) == image);

    // A file that holds anything else than the pieces before K: refused, nothing sent.
    File("back.bin", std::vector<uint8_t>(kPiece + 1));
    EXPECT_EQ(Cli({"flash-read", back, "--size", std::to_string(image.size()), "--from-piece", "3"}), 2);
    EXPECT_NE(errors.find("not the 524288 bytes of the pieces before piece 3"), std::string::npos) << errors;
    EXPECT_EQ(ReadFile(back).size(), kPiece + 1);
}

TEST_F(Resilience, APieceTheReadBackFindsDifferentIsWrittenAgain) {
    const size_t cell = 2 * kPiece + 12345;  // in piece 3
    char address[16];
    std::snprintf(address, sizeof address, "%zX", cell);
    Start({"--bad-cell-once", address});
    EXPECT_EQ(Cli({"flash-write", imagePath, "--verify"}), 0) << errors;
    EXPECT_TRUE(Logged("Repair: piece 3/4 differs from the image; writing it again"));
    EXPECT_EQ(Lines(log.end() - 2, log.end()), (Lines{"repaired: piece 3 of 4", "verified"}));
    sim.reset();

    // A cell that stays bad: the repairs run out, and the offset is named.
    Start({"--bad-cell", address});
    EXPECT_EQ(Cli({"flash-write", imagePath, "--verify"}), 1);
    EXPECT_EQ(log.back(), "differs at offset " + std::to_string(cell) + " (0x" + address + ")");
}

TEST_F(Resilience, BadInputIsRefusedBeforeAnythingIsSent) {
    Start({"--verbose"});
    struct Row {
        std::vector<std::string> args;
        const char* reason;
    };
    const Row rows[] = {
        {{"flash-write", imagePath, "--from-piece", "0"}, "--from-piece takes a piece number from 1"},
        {{"flash-write", imagePath, "--from-piece", "5"}, "--from-piece 5 is past the last piece (4)"},
        {{"flash-write", imagePath, "--retries", "-1"}, "--retries takes a number from 0 to 100"},
        {{"flash-write", imagePath, "--retries", "two"}, "--retries takes a number from 0 to 100"},
        {{"flash-write", imagePath, "--resume"}, "no journal entry"},
        {{"flash-write", imagePath, "--report", dir + "/none/report.jsonl"}, "--report"},
        {{"flash-write", imagePath, "--wait", "soon"}, "--wait takes whole seconds"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(Cli(row.args), 2);
        EXPECT_NE(errors.find(row.reason), std::string::npos) << errors;
    }
    EXPECT_EQ(PieceLinesSeen(), 0u);
}

// One JSON object a line for each unit, the faulted one included, and the
// log lines behind their time and port.
TEST_F(Resilience, EveryUnitLeavesARecord) {
    std::vector<std::unique_ptr<SimProcess>> units;
    std::vector<std::string> args;
    for (const char* fault : {"", "--wrong-id", ""}) {
        std::vector<std::string> simArgs = {"--flash", dir + "/flash" + std::to_string(units.size()) + ".bin"};
        if (*fault != '\0') simArgs.push_back(fault);
        units.push_back(std::make_unique<SimProcess>(simArgs));
        args.insert(args.end(), {"--port", units.back()->Path()});
    }
    const std::string report = dir + "/report.jsonl";
    const std::string logFile = dir + "/log.txt";
    args.insert(args.end(), {"flash-write", imagePath, "--verify", "--report", report, "--log", logFile, "--retries", "1"});
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(args, out, err), 1);

    std::ifstream lines(report);
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(records.size(), 3u);
    for (const nlohmann::json& record : records) {
        const bool faulted = record["port"] == units[1]->Path();
        SCOPED_TRACE(record.dump());
        EXPECT_EQ(record["exit_status"], faulted ? 1 : 0);
        EXPECT_EQ(record["verify"], faulted ? "not run" : "verified");
        EXPECT_EQ(record["pieces_done"], faulted ? 0 : 4);
        EXPECT_EQ(record["pieces_total"], 4);
        EXPECT_EQ(record["retries"], faulted ? 1 : 0);
        EXPECT_EQ(record["length"], image.size());
        EXPECT_EQ(record["job"], "flash-write");
    }
    const std::vector<uint8_t> bytes = ReadFile(logFile);
    const std::string logged(bytes.begin(), bytes.end());
    const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )" + units[2]->Path() + R"(: Transfer \[4/4\])");
    EXPECT_TRUE(std::regex_search(logged, stamped)) << logged.substr(0, 400);
}

// Several units at once: the table's bytes are those each unit took, the
// whole pieces its record counts, not how far the last piece went out.
TEST_F(Resilience, TheTableShowsTheBytesEachUnitTook) {
    const std::vector<uint8_t> shorter = Pattern(700000, 8);  // three pieces, the last not full
    const std::string path = File("shorter.bin", shorter);
    struct Row {
        std::vector<std::string> fault;
        uint64_t bytes;
    };
    const Row rows[] = {
        {{}, shorter.size()},
        {{"--refuse-payload", "--fault-on", "3"}, 2 * kPiece},  // the last piece went out whole, then was refused
        {{"--refuse-payload", "--fault-on", "2"}, kPiece},
        {{"--no-reply", "--fault-on", "2"}, kPiece},
        {{"--wrong-id"}, 0},
    };
    std::vector<std::unique_ptr<SimProcess>> units;
    const std::string report = dir + "/report.jsonl";
    std::vector<std::string> args = {"flash-write", path, "--retries", "0", "--report", report};
    for (const Row& row : rows) {
        std::vector<std::string> simArgs = {"--flash", dir + "/flash" + std::to_string(units.size()) + ".bin"};
        simArgs.insert(simArgs.end(), row.fault.begin(), row.fault.end());
        units.push_back(std::make_unique<SimProcess>(simArgs));
        ASSERT_FALSE(units.back()->Path().empty());
        args.insert(args.end(), {"--port", units.back()->Path()});
    }
    std::ostringstream out, err;
    EXPECT_EQ(RunCli(args, out, err), 1) << err.str();

    std::map<std::string, nlohmann::json> records;
    std::ifstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json record = nlohmann::json::parse(line);
        records[record.at("port").get<std::string>()] = record;
    }
    const std::string table = out.str().substr(out.str().find("port "));
    for (size_t i = 0; i < units.size(); ++i) {
        const std::string& unitPort = units[i]->Path();
        SCOPED_TRACE(unitPort);
        std::smatch row;
        ASSERT_TRUE(std::regex_search(table, row, std::regex("\n" + unitPort + " +.+? +(\\d+) +\\d+\\.\\d s "))) << table;
        EXPECT_EQ(std::stoull(row[1].str()), rows[i].bytes) << table;
        const nlohmann::json& record = records[unitPort];
        const uint64_t pieces = record.at("pieces_done").get<uint64_t>();
        EXPECT_EQ(rows[i].bytes, std::min<uint64_t>(pieces * kPiece, record.at("length").get<uint64_t>())) << record.dump();
    }
}

}  // namespace
