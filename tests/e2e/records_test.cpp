// The files a job reads and writes, and its records, as the console program
// meets them against the simulated unit: what cannot work is refused at
// once, before any wait and before the port opens, touching no file; a
// record that cannot be written fails the job; a command leaves a record
// as a job does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sys/stat.h>

#include "cli_process.h"
#include "cli_program.h"
#include "in_process.h"
#include "support/byte_pattern.h"
#include "support/file_bytes.h"

namespace {

using namespace std::chrono_literals;

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class JobFiles : public CliProgram {
protected:
    void SetUp() override {
        CliProgram::SetUp();
        imagePath = File("image.bin", image);
        receivePath = File("back.bin", kept);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::filesystem::create_directories(dir + "/sub");
        std::filesystem::create_symlink(imagePath, imageLink);
        recipe = Text("recipe.txt", "--command IA1\nflash-write image.bin\n");
        fifoStep = Text("fifo-step.txt", "--command IA1\nflash-read fifo --size 1000\n");
    }
    std::string Text(const std::string& name, const std::string& text) {
        return File(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string reason;  // in the one line said
    };
    // Each case of bad input, on `port`.
    std::vector<Row> BadInput(const std::string& port) const {
        const std::string newRecord = dir + "/new.jsonl";
        return {
            {"a FIFO as the receive file", {"flash-read", fifo, "--size", "1048576"}, fifo + " is not a regular file"},
            {"a device as the receive file", {"flash-read", "/dev/null", "--size", "1000"}, "/dev/null is not a regular file"},
            {"a folder as the receive file", {"flash-read", dir + "/sub", "--size", "1000"}, "is a folder, not a receive file"},
            {"a FIFO as a Req's receive file", {"--req", "--command", "IE2", "--set", "1027=" + fifo}, fifo + " is not a regular file"},
            {"a FIFO as --report", {"flash-write", imagePath, "--report", fifo}, "--report: cannot open " + fifo + ": it is no regular file"},
            {"a FIFO as --log", {"flash-write", imagePath, "--log", fifo}, "--log: cannot open " + fifo + ": it is no regular file"},
            {"a folder as --report", {"flash-write", imagePath, "--report", dir + "/sub"}, "it is a folder"},
            {"--log the image", {"flash-write", imagePath, "--log", imagePath}, "--log: " + imagePath + " is the same file as the image"},
            {"--report the image through a link", {"flash-write", imagePath, "--report", imageLink}, "is the same file as the image"},
            {"--log the receive file", {"flash-read", receivePath, "--size", "1000", "--log", receivePath}, "is the same file as the receive file"},
            {"--report the port's device", {"flash-write", imagePath, "--report", port}, "is the same file as the device of port"},
            {"--report and --log one new file", {"flash-write", imagePath, "--report", newRecord, "--log", dir + "/./new.jsonl"}, "--report and --log name the same file"},
            {"--log the recipe", {"run", recipe, "--log", recipe}, "is the same file as the recipe"},
            {"--log a recipe step's image", {"run", recipe, "--log", imagePath}, recipe + ":2: --log: " + imagePath + " is the same file as the image"},
            {"a recipe step's FIFO receive file", {"run", fifoStep}, fifoStep + ":2: " + fifo + " is not a regular file"},
            {"a FIFO image", {"flash-write", fifo}, fifo + " is not a regular file"},
            {"a piece past the image's last", {"flash-write", imagePath, "--from-piece", "9"}, "--from-piece 9 is past the last piece (3)"},
        };
    }
    // No file of the user's touched, nothing new in the folder.
    void ExpectFilesAsTheyWere() const {
        EXPECT_EQ(ReadFile(imagePath), image);
        EXPECT_EQ(ReadFile(receivePath), kept);
        struct stat info {};
        ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_FALSE(std::filesystem::exists(dir + "/new.jsonl"));
    }

    const std::vector<uint8_t> image = Pattern(600000, 3);  // three pieces
    const std::vector<uint8_t> kept = Pattern(1000, 4);
    std::string imagePath;
    std::string imageLink = dir + "/link.bin";
    std::string receivePath;
    std::string fifo = dir + "/fifo";
    std::string recipe;
    std::string fifoStep;
};

// Each said in one line with status 2 at once; the unit never sees the
// port open, and the port is free for the next program.
TEST_F(JobFiles, BadFilesAreRefusedAtOnceBeforeThePortOpens) {
    Start({"--verbose"});
    for (const Row& row : BadInput(sim->Path())) {
        SCOPED_TRACE(row.name);
        CliProcess cli(OnPort(row.args));
        EXPECT_EQ(cli.Wait(10s), 2);
        EXPECT_NE(cli.Err().find(row.reason), std::string::npos) << cli.Err();
        EXPECT_EQ(LineCount(cli.Err()), 1u) << cli.Err();
        EXPECT_EQ(cli.Out(), "");
        ExpectFilesAsTheyWere();
    }
    EXPECT_EQ(sim->ErrorOutput().find("opened the line"), std::string::npos) << sim->ErrorOutput();
    EXPECT_EQ(Flash(0, 16), std::vector<uint8_t>(16, 0xFF));
    EXPECT_TRUE(PortIsFree(sim->Path()));
}

// With --wait 60 and a port that never appears, the same input is refused
// at once: nothing about it changes when the port comes.
TEST_F(JobFiles, BadFilesAreRefusedBeforeWaitingForThePort) {
    const std::string never = dir + "/ttyUSB-never";
    for (const Row& row : BadInput(never)) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"--port", never, "--wait", "60"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        CliProcess cli(args);
        EXPECT_EQ(cli.Wait(10s), 2);
        EXPECT_NE(cli.Err().find(row.reason), std::string::npos) << cli.Err();
        EXPECT_EQ(cli.Err().find("waiting"), std::string::npos) << cli.Err();
        ExpectFilesAsTheyWere();
    }
}

// /dev/full takes nothing: the job runs, but its record is lost, which is
// said and fails it; /dev/null takes everything, and a terminal would too.
TEST_F(JobFiles, ARecordThatCannotBeWrittenFailsTheJob) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"--report", {"flash-write", imagePath, "--report", "/dev/full"}, 1, "--report: a record could not be written to /dev/full: No space left on device"},
        {"--log", {"flash-write", imagePath, "--log", "/dev/full"}, 1, "--log: a log line could not be written to /dev/full: No space left on device"},
        {"a command's --report", {"--command", "IA1", "--report", "/dev/full"}, 1, "--report: a record could not be written to /dev/full"},
        // The step whose log line was lost fails, and ends the recipe there.
        {"a recipe's --log", {"run", recipe, "--log", "/dev/full"}, 1, "--log: a log line could not be written to /dev/full"},
        {"/dev/null", {"flash-write", imagePath, "--report", "/dev/null", "--log", "/dev/null"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.reset();
        std::filesystem::remove(flash);
        Start();
        const CliResult run = RunCliProcess(OnPort(c.args));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        if (c.args.front() == "flash-write") {
            EXPECT_EQ(Flash(0, image.size()), image);  // the job itself went through
        }
        EXPECT_TRUE(PortIsFree(sim->Path()));
    }
}

// Several units: each unit whose record was lost is marked in the table.
TEST_F(JobFiles, TheTableMarksAUnitWhoseRecordWasLost) {
    std::vector<std::unique_ptr<SimProcess>> units;
    std::vector<std::string> args = {"flash-write", imagePath, "--report", "/dev/full"};
    for (int i = 0; i < 2; ++i) {
        units.push_back(std::make_unique<SimProcess>(std::vector<std::string>{"--flash", dir + "/flash" + std::to_string(i) + ".bin"}));
        ASSERT_FALSE(units.back()->Path().empty());
        args.insert(args.end(), {"--port", units.back()->Path()});
    }
    const CliResult run = RunCliProcess(args);
    EXPECT_EQ(run.status, 1) << run.err;
    for (const auto& unit : units) {
        EXPECT_TRUE(std::regex_search(run.out, std::regex(unit->Path() + " +failed: record lost +600000 "))) << run.out;
    }
}

// A plain command leaves a record as a job does: what ran, where, how it ended.
class CommandRecords : public WithSimulatedUnit {
protected:
    nlohmann::json OnlyRecord(const std::string& path) {
        std::ifstream in(path);
        std::vector<nlohmann::json> records;
        for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? nlohmann::json() : records.front();
    }
};

TEST_F(CommandRecords, ACommandLeavesARecord) {
    Start();
    const std::string report = dir + "/done.jsonl";
    ASSERT_EQ(Cli({"--command", "I02", "--set", "1000=4", "--report", report}), 0) << errors;
    const nlohmann::json done = OnlyRecord(report);
    EXPECT_EQ(done.at("job"), "command");
    EXPECT_EQ(done.at("command"), "I02");
    EXPECT_EQ(done.at("mode"), "Set");
    EXPECT_EQ(done.at("settings"), nlohmann::json::array({"1000=4"}));
    EXPECT_EQ(done.at("port"), sim->Path());
    EXPECT_EQ(done.at("unit_id"), "1");
    EXPECT_EQ(done.at("outcome"), "complete");
    EXPECT_EQ(done.at("exit_status"), 0);
    EXPECT_TRUE(done.at("failure").is_null());
    const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    EXPECT_TRUE(std::regex_match(done.at("start").get<std::string>(), stamp)) << done;
    EXPECT_LE(done.at("start").get<std::string>(), done.at("end").get<std::string>());
    EXPECT_FALSE(done.contains("recipe"));
    sim.reset();

    Start({"--no-reply"});
    const std::string failedReport = dir + "/failed.jsonl";
    ASSERT_EQ(Cli({"--req", "--command", "IA1", "--report", failedReport}), 1) << errors;
    const nlohmann::json failed = OnlyRecord(failedReport);
    EXPECT_EQ(failed.at("mode"), "Req");
    EXPECT_EQ(failed.at("exit_status"), 1);
    EXPECT_NE(failed.at("outcome"), "complete");
    EXPECT_TRUE(failed.at("failure").is_string());
}

}  // namespace
