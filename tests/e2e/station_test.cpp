// The station as a program, against simulated units on ptys: units on the
// fixture get their job once, their records, PASS or FAIL, and the station
// ends as asked (its count, Ctrl+C, a slot that keeps failing).
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_process.h"
#include "cli_program.h"
#include "support/byte_pattern.h"
#include "support/pty_peer.h"

namespace {

std::vector<nlohmann::json> Records(const std::string& path) {
    std::ifstream in(path);
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
    return records;
}

std::vector<nlohmann::json> Only(const std::vector<nlohmann::json>& records, const std::string& job) {
    std::vector<nlohmann::json> kept;
    for (const auto& record : records) {
        if (record.at("job") == job) kept.push_back(record);
    }
    return kept;
}

class Station : public CliProgram {
protected:
    std::string report = dir + "/records.jsonl";
};

TEST_F(Station, AUnitOnTheFixtureGetsItsJobAndBothRecordsSayWhereItStood) {
    Start();
    const std::vector<uint8_t> image = Pattern(300000, 1);
    const std::string path = File("image.bin", image);
    const CliResult run =
        RunCliProcess(OnPort({"station", "--count", "1", "--report", report, "flash-write", path, "--verify"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Flash(0, image.size()), image);
    EXPECT_NE(run.out.find(sim->Path() + " unit 1: PASS"), std::string::npos) << run.out;

    const auto records = Records(report);
    const auto jobs = Only(records, "flash-write");
    const auto stays = Only(records, "station");
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(stays.size(), 1u);
    EXPECT_EQ(jobs[0].at("verify"), "verified");
    EXPECT_EQ(jobs[0].at("station"), (nlohmann::json{{"slot", sim->Path()}, {"unit", 1}, {"serial", nullptr}}));
    const nlohmann::json& stay = stays[0];
    EXPECT_EQ(stay.at("slot"), sim->Path());
    EXPECT_EQ(stay.at("unit"), 1);
    EXPECT_EQ(stay.at("result"), "PASS");
    EXPECT_EQ(stay.at("unit_job"), "flash-write");
    EXPECT_EQ(stay.at("image"), path);
    EXPECT_EQ(stay.at("exit_status"), 0);
    EXPECT_TRUE(stay.at("leave").is_null());  // the count was reached with the unit on the fixture
    EXPECT_LE(stay.at("arrival").get<std::string>(), stay.at("start").get<std::string>());
    EXPECT_LE(stay.at("start").get<std::string>(), jobs[0].at("start").get<std::string>());
}

TEST_F(Station, ASlotWhoseUnitsKeepFailingStopsAndSaysWhy) {
    Start({"--refuse-payload"});
    const std::string path = File("image.bin", Pattern(1000, 2));
    const CliResult run = RunCliProcess(
        OnPort({"station", "--max-failures", "1", "--retries", "0", "--report", report, "flash-write", path}));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.out.find(sim->Path() + " stopped: 1 failure in a row; check the fixture"), std::string::npos) << run.out;
    const auto stays = Only(Records(report), "station");
    ASSERT_EQ(stays.size(), 1u);
    EXPECT_EQ(stays[0].at("result"), "FAIL");
    EXPECT_EQ(stays[0].at("failure"), "failed at piece 1/1 (refused by the unit)");
}

TEST_F(Station, CtrlCDuringAUnitStopsItsJobSaysHowItGoesOnAndSumsUp) {
    Start({"--baud", "115200"});
    const std::vector<uint8_t> image = Pattern(600000, 3);
    const std::string path = File("image.bin", image);
    CliProcess cli(OnPort({"station", "--report", report, "flash-write", path, "--verify"}));
    ASSERT_TRUE(cli.WaitForOutput("unit 1: arrived, working")) << cli.Out() << cli.Err();
    // The first piece is on its way.
    const std::vector<uint8_t> head(image.begin(), image.begin() + 16);
    ASSERT_TRUE(Eventually([&] { return Flash(0, head.size()) == head; }));
    cli.Signal(SIGINT);
    ASSERT_EQ(cli.Wait(), 130) << cli.Err();
    // The unit's own command goes on with that unit alone, not with a station.
    const std::string goesOn = "tr-mx8qn-l_cli --port " + sim->Path() + " --report " + report + " flash-write " + path +
                               " --verify --from-piece 1";
    EXPECT_NE(cli.Err().find(goesOn), std::string::npos) << cli.Err();
    EXPECT_NE(cli.Err().find("station stopped by SIGINT; ports released"), std::string::npos) << cli.Err();
    EXPECT_TRUE(PortIsFree(sim->Path()));
    const auto stays = Only(Records(report), "station");
    ASSERT_EQ(stays.size(), 1u);
    EXPECT_EQ(stays[0].at("result"), "STOPPED");
    EXPECT_EQ(stays[0].at("exit_status"), 130);
}

TEST_F(Station, ASlotWhosePortCannotBeOpenedStopsWhileTheOthersWork) {
    Start();
    const std::string path = File("image.bin", Pattern(1000, 4));
    const CliResult run = RunCliProcess(
        OnPort({"station", "--port", dir + "/no-such-port", "--count", "1", "flash-write", path}));
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.out.find(dir + "/no-such-port stopped: COMM Port Open Error"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(sim->Path() + " unit 1: PASS"), std::string::npos) << run.out;
}

}  // namespace
