// The station as a program, against simulated units on ptys: units on the
// fixture get their job once, their records, PASS or FAIL, and the station
// ends as asked (its count, Ctrl+C, a slot that keeps failing).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_process.h"
#include "cli_program.h"
#include "ser2net_process.h"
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

bool Says(const CliProcess& cli, const std::string& text) { return cli.Out().find(text) != std::string::npos; }

// The operator at one slot's fixture: once its unit has PASS or FAIL, it
// takes the unit away; once the station has seen it leave, it puts the
// next in, until `units` units have had their job. The first unit may be
// left on the fixture a while after its job, as an operator at lunch.
struct Operator {
    // `slot`: the port as the station names it (the fixture's pty, unless
    // it is reached otherwise, e.g. through ser2net).
    Operator(SimProcess& fixture, unsigned count, std::chrono::milliseconds firstUnitStays = {}, std::string slot = {})
        : sim(fixture), port(slot.empty() ? fixture.Path() : std::move(slot)), units(count), firstStays(firstUnitStays) {}

    SimProcess& sim;
    std::string port;
    unsigned units;
    std::chrono::milliseconds firstStays;
    unsigned unit = 1;
    bool away = false;
    std::optional<std::chrono::steady_clock::time_point> ended{};

    bool Done() const { return unit == units && ended.has_value(); }

    void Step(const CliProcess& cli) {
        const std::string said = port + " unit " + std::to_string(unit) + ": ";
        if (!away && !ended && (Says(cli, said + "PASS") || Says(cli, said + "FAIL"))) ended = std::chrono::steady_clock::now();
        if (!away && ended && unit < units) {
            const auto stays = unit == 1 ? firstStays : std::chrono::milliseconds(0);
            if (std::chrono::steady_clock::now() - *ended < stays) return;
            ASSERT_TRUE(sim.TakeUnitAway(unit)) << sim.ErrorOutput();
            away = true;
        } else if (away && Says(cli, said + "left")) {
            ASSERT_TRUE(sim.PutUnitIn(unit + 1)) << sim.ErrorOutput();
            ++unit;
            away = false;
            ended.reset();
        }
    }
};

// Plays every slot's operator until each has seen its units through, or
// the station ended.
void RunFixtures(CliProcess& cli, std::vector<Operator>& operators) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        bool done = true;
        for (Operator& op : operators) {
            op.Step(cli);
            done = done && op.Done();
        }
        if (done || ::testing::Test::HasFatalFailure()) return;
        cli.WaitForOutput("\x01", std::chrono::milliseconds(60));  // what came meanwhile
    }
    ADD_FAILURE() << "the fixtures did not see their units through:\n" << cli.Out() << cli.Err();
}

// The unit records of a station, by slot: the units' results in order.
std::map<std::string, std::vector<std::string>> ResultsBySlot(const std::vector<nlohmann::json>& records) {
    std::map<std::string, std::vector<std::string>> results;
    for (const auto& stay : Only(records, "station")) {
        auto& slot = results[stay.at("slot").get<std::string>()];
        EXPECT_EQ(stay.at("unit").get<size_t>(), slot.size() + 1) << stay;
        slot.push_back(stay.at("result").get<std::string>());
    }
    return results;
}

// Two fixtures of units swapped one after another, each unit kept apart.
class StationUnits : public Station {
protected:
    std::unique_ptr<SimProcess> Unit(const std::string& name, std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--flash", dir + "/" + name + ".bin"});
        auto unit = std::make_unique<SimProcess>(args);
        EXPECT_FALSE(unit->Path().empty()) << unit->ErrorOutput();
        return unit;
    }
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

// Each unit can be given a recipe: its steps' records say which unit of
// which slot they were, and the unit's own record names the recipe.
TEST_F(Station, AUnitCanBeGivenARecipe) {
    Start();
    const std::vector<uint8_t> image = Pattern(5000, 10);
    File("image.bin", image);
    const std::string recipe = File("recipe.txt");
    std::ofstream(recipe) << "--req --command IA1\nflash-write image.bin --verify\n";
    const CliResult run = RunCliProcess(OnPort({"station", "--count", "1", "--report", report, "run", recipe}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Flash(0, image.size()), image);
    const auto records = Records(report);
    ASSERT_EQ(records.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(records[i].at("line"), i + 1);
        EXPECT_EQ(records[i].at("station").at("unit"), 1) << records[i];
    }
    EXPECT_EQ(records[2].at("job"), "station");
    EXPECT_EQ(records[2].at("unit_job"), "run");
    EXPECT_EQ(records[2].at("recipe"), recipe);
    EXPECT_EQ(records[2].at("result"), "PASS");
}

// A record that cannot be filed is no PASS: the unit's written, but the
// station's status says the records are not whole.
TEST_F(Station, ARecordThatCannotBeFiledFailsTheStation) {
    Start();
    const std::string path = File("image.bin", Pattern(2000, 11));
    const CliResult run = RunCliProcess(OnPort({"station", "--count", "1", "--report", "/dev/full", "flash-write", path}));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("--report: a record could not be written to /dev/full"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("unit 1: PASS"), std::string::npos) << run.out;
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

TEST_F(StationUnits, EveryUnitSwappedInGetsItsJobOnceAndItsRecord) {
    auto a = Unit("a");
    auto b = Unit("b", {"--fault-unit", "3", "--refuse-payload"});  // the third unit on b fails its write
    const std::vector<uint8_t> image = Pattern(70000, 5);
    const std::string path = File("image.bin", image);
    CliProcess cli({"station", "--port", a->Path(), "--port", b->Path(), "--count", "10", "--leave-after", "1",
                    "--report", report, "flash-write", path, "--retries", "0"});
    std::vector<Operator> operators = {{*a, 5, std::chrono::milliseconds(2500)}, {*b, 5}};
    RunFixtures(cli, operators);
    ASSERT_EQ(cli.Wait(), 1) << cli.Err();  // one unit failed

    const auto records = Records(report);
    const auto results = ResultsBySlot(records);
    // Five units a slot, each given its job once: a unit that stayed on the
    // fixture was not written again, or the slot would have had more.
    EXPECT_EQ(results.at(a->Path()), (std::vector<std::string>{"PASS", "PASS", "PASS", "PASS", "PASS"}));
    EXPECT_EQ(results.at(b->Path()), (std::vector<std::string>{"PASS", "PASS", "FAIL", "PASS", "PASS"}));
    EXPECT_EQ(Only(records, "flash-write").size(), 10u);
    EXPECT_TRUE(a->WaitForErrorOutput("unit 5 in"));
    EXPECT_EQ(ReadFile(dir + "/a.bin", 0, image.size()), image);
    EXPECT_EQ(ReadFile(dir + "/b.bin", 0, image.size()), image);
    // Every unit that left has its leave after its job's end.
    for (const auto& stay : Only(records, "station")) {
        if (stay.at("unit") == 5) continue;
        ASSERT_TRUE(stay.at("leave").is_string()) << stay;
        EXPECT_LE(stay.at("end").get<std::string>(), stay.at("leave").get<std::string>());
    }
    // The summary: per slot, and in all.
    EXPECT_TRUE(std::regex_search(cli.Out(), std::regex(b->Path() + " +5 +4 +1 +80.0%"))) << cli.Out();
    EXPECT_TRUE(std::regex_search(cli.Out(), std::regex("total +10 +9 +1 +90.0%"))) << cli.Out();
}

TEST_F(StationUnits, ASlotWhoseUnitsFailThreeTimesInARowStopsWhileTheOtherFinishes) {
    auto a = Unit("a");
    auto b = Unit("b", {"--refuse-payload"});  // every unit on b fails
    const std::string path = File("image.bin", Pattern(5000, 6));
    CliProcess cli({"station", "--port", a->Path(), "--port", b->Path(), "--count", "6", "--leave-after", "1",
                    "--report", report, "flash-write", path, "--retries", "0"});
    std::vector<Operator> operators = {{*a, 3}, {*b, 3}};
    RunFixtures(cli, operators);
    ASSERT_EQ(cli.Wait(), 1) << cli.Err();
    EXPECT_TRUE(Says(cli, b->Path() + " stopped: 3 failures in a row; check the fixture")) << cli.Out();
    const auto results = ResultsBySlot(Records(report));
    EXPECT_EQ(results.at(a->Path()), (std::vector<std::string>{"PASS", "PASS", "PASS"}));
    EXPECT_EQ(results.at(b->Path()), (std::vector<std::string>{"FAIL", "FAIL", "FAIL"}));
}

// Serials scanned as PORT SERIAL lines, each waited for, land in their
// units' records; a line for no slot is said and changes nothing.
TEST_F(StationUnits, EachSlotWaitsForItsScannedSerialAndKeepsItInTheRecords) {
    auto a = Unit("a", {"--absent"});
    auto b = Unit("b", {"--absent"});
    const std::string path = File("image.bin", Pattern(3000, 7));
    CliProcess cli({"station", "--port", a->Path(), "--port", b->Path(), "--count", "2", "--require-serial",
                    "--report", report, "flash-write", path});
    ASSERT_TRUE(a->PutUnitIn(1) && b->PutUnitIn(1));
    ASSERT_TRUE(cli.WaitForOutput(a->Path() + " unit 1: waiting for its serial")) << cli.Out() << cli.Err();
    ASSERT_TRUE(cli.WaitForOutput(b->Path() + " unit 1: waiting for its serial")) << cli.Out() << cli.Err();
    cli.Type("COM9 X-1\n" + b->Path() + " SN-B1\r\n\n  " + a->Path() + "   SN-A1  \n");
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();
    EXPECT_NE(cli.Err().find("no slot COM9"), std::string::npos) << cli.Err();
    std::map<std::string, std::string> serials;
    for (const auto& stay : Only(Records(report), "station")) serials[stay.at("slot")] = stay.at("serial");
    EXPECT_EQ(serials, (std::map<std::string, std::string>{{a->Path(), "SN-A1"}, {b->Path(), "SN-B1"}}));
    for (const auto& job : Only(Records(report), "flash-write")) {
        EXPECT_EQ(job.at("station").at("serial"), serials.at(job.at("station").at("slot"))) << job;
    }
}

// A serial scanned while the slot's unit is still on the fixture is for
// the next unit, and the station says so.
TEST_F(StationUnits, ASerialScannedDuringAUnitIsForTheNext) {
    auto a = Unit("a");
    const std::string path = File("image.bin", Pattern(3000, 8));
    CliProcess cli({"station", "--port", a->Path(), "--count", "2", "--leave-after", "1", "--report", report,
                    "flash-write", path});
    ASSERT_TRUE(cli.WaitForOutput("unit 1: PASS")) << cli.Out() << cli.Err();
    cli.Type("SN-2\n");
    ASSERT_TRUE(cli.WaitForErrorOutput(a->Path() + ": serial SN-2 is for the next unit")) << cli.Err();
    std::vector<Operator> operators = {{*a, 2}};
    RunFixtures(cli, operators);
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();
    const auto stays = Only(Records(report), "station");
    ASSERT_EQ(stays.size(), 2u);
    EXPECT_TRUE(stays[0].at("serial").is_null());
    EXPECT_EQ(stays[1].at("serial"), "SN-2");
}

// A station's slot behind ser2net: the units are swapped behind the server
// while the station's connection to it stays.
TEST_F(StationUnits, ASlotOnANetworkPortTakesItsUnitsThroughTheServer) {
    auto a = Unit("a");
    Ser2netProcess server(a->Path());
    ASSERT_NE(server.Port(), 0);
    const std::vector<uint8_t> image = Pattern(70000, 9);
    const std::string path = File("image.bin", image);
    CliProcess cli({"station", "--port", server.Url(), "--count", "2", "--leave-after", "1", "--report", report,
                    "flash-write", path, "--verify"});
    std::vector<Operator> operators = {{*a, 2, {}, server.Url()}};
    RunFixtures(cli, operators);
    ASSERT_EQ(cli.Wait(), 0) << cli.Err();
    const auto stays = Only(Records(report), "station");
    ASSERT_EQ(stays.size(), 2u);
    EXPECT_EQ(stays[1].at("slot"), server.Url());
    EXPECT_EQ(stays[1].at("device"), server.Url());
    EXPECT_EQ(stays[1].at("result"), "PASS");
    EXPECT_EQ(ReadFile(dir + "/a.bin", 0, image.size()), image);
}

}  // namespace
