// Recipes against the simulated unit, in this process: a file of steps run
// in one opening of the port, each step's log lines under its line number,
// a summary; a bad recipe refused before one byte goes out; a failing step
// ending the run (or not, with --keep-going); several units at once; the
// records of every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sys/stat.h>

#include <csignal>

#include "cli_process.h"
#include "cli_program.h"
#include "in_process.h"
#include "support/byte_pattern.h"
#include "support/file_bytes.h"
#include "support/pty_peer.h"

namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class Recipes : public WithSimulatedUnit {
protected:
    std::string Recipe(const std::string& text, const std::string& name = "recipe.txt") {
        return File(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The unit's --verbose output once it has seen the tool close the line
    // as often as it opened it.
    std::string UnitSaw() {
        Eventually([this] {
            const std::string seen = sim->ErrorOutput();
            return Count(seen, "opened the line") == Count(seen, "closed the line");
        }, std::chrono::seconds(10));
        return sim->ErrorOutput();
    }
    // The summary line at the end of standard error.
    std::string Summary() const {
        const size_t start = errors.rfind('\n', errors.size() - 2);
        return errors.substr(start == std::string::npos ? 0 : start + 1);
    }
};

// Ten settings, each set and read back: twenty steps, one session.
TEST_F(Recipes, TwentyStepsInOneOpeningOfThePort) {
    Start({"--verbose"});
    struct Row {
        const char* set;
        const char* req;
        const char* readBack;
    };
    const Row rows[] = {
        {"--command I00 --set 1000=2 --set 1013=ON", "--req --command I00 --set 1000=2", "@1 0 2 1"},
        {"--command I01 --set 1000=3 --set 1013=ON", "--req --command I01 --set 1000=3", "@1 0 3 1"},
        {"--command I02 --set 1000=4", "--req --command I02 --set 1000=4", "@1 0 4 0"},
        {"--command IL0 --set 1013=ON", "--req --command IL0", "@1 0 1"},
        {"--command I56 --set 1000=2 --set 1016=2047", "--req --command I56 --set 1000=2", "@1 0 2 0 2047"},
        {"--command I57 --set '1015=1,000'", "--command I57 --req", "@1 0 0 0 1000"},
        {"--command I73 --set 1000=2 --set 1017=Red --set 1018=C", "--req --command I73", "@1 0 2 1 C"},
        {"--command I8D --set 1000=4 --set \"1019=ｶﾗｰﾊﾞｰ\"", "--req --command I8D", "@1 0 4 3"},
        {"--command IC1 --set 1000=3 --set 1020=2K", "--req --command IC1", "@1 0 3 2"},
        {"--command IE0 --set 1020=#2   # the third entry", "--req --command IE0", "@1 0 0 3"},
    };
    std::string text = "# ten settings, each read back\n\n";
    Lines expected;
    uint32_t line = 3;
    for (const Row& row : rows) {
        text += std::string(row.set) + "\n" + row.req + "\r\n";  // an editor's CR LF is a line end too
        expected.push_back(std::to_string(line) + ": @1 0");
        expected.push_back(std::to_string(line + 1) + ": " + row.readBack);
        line += 2;
    }
    const std::string recipe = Recipe(text);
    ASSERT_EQ(Cli({"run", recipe}), 0) << errors;
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(std::regex_match(Summary(), std::regex(recipe + ": 20 steps, 20 done, 0 failed, \\d+\\.\\d s\n"))) << errors;
    const std::string seen = UnitSaw();
    EXPECT_EQ(Count(seen, "the tool opened the line"), 1u) << seen;
    EXPECT_EQ(Count(seen, "the tool closed the line"), 1u) << seen;
    EXPECT_EQ(Count(seen, "<- "), 20u) << seen;
}

// An ID change for the steps after it; files named from the recipe's
// folder; a flash job among the commands, on the same session.
TEST_F(Recipes, IdChangesFilesAndJobsInTheSameSession) {
    Start({"--verbose"});
    const std::vector<uint8_t> image = Pattern(300000, 6);
    File("image.bin", image);
    std::filesystem::create_directories(dir + "/sub");
    const std::string recipe = Recipe(
        "--command I1D --set 1000=a\n"
        "--id a\n"
        "flash-write ../image.bin --address 1000 --verify\n"
        "flash-read back.bin --size 300000 --address 0x1000\n"
        "--req --command I1D\n",
        "sub/recipe.txt");
    ASSERT_EQ(Cli({"run", recipe}), 0) << errors;
    EXPECT_EQ(log.front(), "1: @1 0");
    EXPECT_NE(std::find(log.begin(), log.end(), "3: Transfer [2/2]"), log.end());
    EXPECT_EQ(log.back(), "5: @a 0 a");
    EXPECT_EQ(ReadFile(dir + "/sub/back.bin"), image);
    EXPECT_EQ(ReadFile(flash, 0x1000, image.size()), image);
    EXPECT_NE(errors.find(": 4 steps, 4 done, 0 failed"), std::string::npos) << errors;
    EXPECT_EQ(Count(UnitSaw(), "the tool opened the line"), 1u);
}

// A bad recipe says where and why, exits with 2 and sends nothing: the
// unit sees no line, not even an opening of its port.
TEST_F(Recipes, ABadRecipeIsRefusedBeforeAnythingIsSent) {
    Start({"--verbose"});
    File("short.bin", Pattern(100, 1));
    File("image.bin", Pattern(1000, 2));
    ::mkfifo((dir + "/fifo").c_str(), 0600);
    const std::string good = "--command IA1\n--command I02 --set 1000=4\n";
    struct Row {
        const char* name;
        std::string text;
        std::string reason;  // after "recipe.txt:"
    };
    const Row rows[] = {
        {"unknown command", good + "--command IZZ\n", "3: unknown command: IZZ"},
        {"no such control", good + "--command I02 --set 1099=1\n", "3: control 1099 is not a list, an edit or an up-down"},
        {"no such entry", good + "--command I73 --set 1017=Purple\n", "3: control 1017 has no entry Purple"},
        {"not a number", good + "--command IE1 --set 1000=1 --set 1024=12x\n", "3: control 1024 takes a whole number: 12x"},
        {"missing image", good + "flash-write missing.bin\n", "3: " + dir + "/missing.bin: no such file"},
        {"image a FIFO", good + "flash-write fifo\n", "3: " + dir + "/fifo is not a regular file"},
        {"table too short", good + "--command IG0 --set 1025=short.bin\n", "3: " + dir + "/short.bin holds 100 bytes; the page sends 8192"},
        {"send file missing", good + "--command IE2 --set 1025=none.bin\n", "3: " + dir + "/none.bin: no such file"},
        {"run option", good + "--port COM3 --command IA1\n", "3: the ports are given for the whole run"},
        {"resume", good + "flash-write image.bin --resume\n", "3: --resume is not for a recipe"},
        {"retries for a command", good + "--command IA1 --retries 1\n", "3: --retries and --stall-limit belong to flash-write, flash-read and run"},
        {"nested run", good + "run other.txt\n", "3: a recipe does not run another recipe"},
        {"nested run after an option", good + "--retries 1 run other.txt\n", "3: a recipe does not run another recipe"},
        {"id with a command", good + "--id 2 --command IA1\n", "3: --id goes on a line of its own"},
        {"bad id", good + "--id G\n", "3: no such ID: G"},
        {"open quote", good + "--command I73 --set \"1017=Red\n", "3: a double quote is not closed"},
        {"long line", good + "--command IA1 #" + std::string(4100, 'x') + "\n", "3: a line of more than 4096 bytes"},
        {"NUL byte", good + std::string("--command IA1\0\n", 15), "3: a NUL byte: the recipe is not a text file"},
        {"no UTF-8", good + "--command I73 --set 1017=\xff\n", "3: bytes that are no UTF-8 text"},
        {"no steps", "# nothing\n\n--id 2\n", " no steps"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string recipe = Recipe(row.text);
        EXPECT_EQ(Cli({"run", recipe}), 2);
        EXPECT_EQ(errors.rfind("tr-mx8qn-l_cli: " + recipe + ":" + row.reason, 0), 0u) << errors;
        EXPECT_TRUE(log.empty());
    }
    // A recipe that is no file.
    for (const std::string& path : {dir + "/sub", dir + "/fifo", dir + "/nothing.txt"}) {
        std::filesystem::create_directories(dir + "/sub");
        EXPECT_EQ(Cli({"run", path}), 2);
        EXPECT_EQ(errors.rfind("tr-mx8qn-l_cli: " + path + ": ", 0), 0u) << errors;
    }
    const std::string seen = sim->ErrorOutput();
    EXPECT_EQ(seen.find("<- "), std::string::npos) << seen;
    EXPECT_EQ(seen.find("opened the line"), std::string::npos) << seen;
}

// A piece the unit refuses once: --retries given for the run holds for a
// flash step that gives none of its own, and a step's own wins; the command
// that goes on from where a step stopped tries as often.
TEST_F(Recipes, TheRunsRetriesHoldForAFlashStepThatGivesNoneOfItsOwn) {
    const std::vector<uint8_t> image = Pattern(600000, 3);
    File("image.bin", image);
    struct Row {
        const char* name;
        std::vector<std::string> before;  // "run RECIPE"
        std::vector<std::string> after;
        const char* step;  // after "flash-write image.bin"
        int status;
        int retries;  // used, as the record says
    };
    const Row rows[] = {
        {"neither gives any: the default", {}, {}, "", 0, 1},
        {"the run's 0", {"--retries", "0"}, {}, "", 1, 0},
        {"the run's 0 after the recipe", {}, {"--retries", "0"}, "", 1, 0},
        {"the step's own 1 over the run's 0", {"--retries", "0"}, {}, " --retries 1", 0, 1},
        {"the step's own 0 over the run's 3", {"--retries", "3"}, {}, " --retries 0", 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim.reset();
        std::filesystem::remove(flash);
        Start({"--refuse-payload", "--fault-on", "2"});  // piece 2's, the second command line
        const std::string recipe = Recipe(std::string("flash-write image.bin") + row.step + "\n");
        const std::string report = dir + "/report.jsonl";
        std::filesystem::remove(report);
        std::vector<std::string> args = row.before;
        args.insert(args.end(), {"--report", report, "run", recipe});
        args.insert(args.end(), row.after.begin(), row.after.end());
        EXPECT_EQ(Cli(args), row.status) << errors;
        std::ifstream in(report);
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        const nlohmann::json record = nlohmann::json::parse(line);
        EXPECT_EQ(record.at("retries"), row.retries);
        EXPECT_EQ(record.at("exit_status"), row.status);
        if (row.status == 0) {
            EXPECT_EQ(ReadFile(flash, 0, image.size()), image);
            continue;
        }
        EXPECT_EQ(log.back(), "1: @1 1");
        EXPECT_TRUE(std::regex_search(errors, std::regex("to go on from piece 2 of 3.*\n  .* --retries 0 .*--from-piece 2\n")))
            << errors;
    }
}

// Every line a step writes on standard output carries the step's line: the
// verify's verdict and the pieces its repair mended too.
TEST_F(Recipes, EveryLineOfAStepCarriesItsLine) {
    Start({"--bad-cell-once", "1234", "--bad-cell", "100010"});
    const std::vector<uint8_t> image = Pattern(300000, 4);
    File("image.bin", image);
    const std::string recipe =
        Recipe("flash-write image.bin --verify\n--verify flash-write image.bin --address 100000\n--command IA1\n");
    EXPECT_EQ(Cli({"--keep-going", "run", recipe}), 1) << errors;
    for (const std::string& line : log) EXPECT_TRUE(std::regex_match(line, std::regex("[123]: .+"))) << line;
    for (const char* line : {"1: repaired: piece 1 of 2", "1: verified", "2: differs at offset 16 (0x10)", "3: @1 0 TR-MX8QN-L"}) {
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    }
}

// An image or a receive file called "run" is a file, not a recipe.
TEST_F(Recipes, AFileCalledRunIsAFile) {
    Start();
    const std::vector<uint8_t> image = Pattern(300000, 5);
    File("run", image);
    std::filesystem::create_directories(dir + "/sub");
    struct Row {
        const char* recipe;
        const char* text;
        std::string written;  // the file that then holds the image
        size_t offset;
    };
    const Row rows[] = {
        {"recipe.txt", "flash-write run\n", flash, 0},
        {"recipe.txt", "--verify flash-write run --address 100000\n", flash, 0x100000},
        {"sub/recipe.txt", "flash-read run --size 300000 --address 100000\n", dir + "/sub/run", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Cli({"run", Recipe(row.text, row.recipe)}), 0) << errors;
        EXPECT_EQ(ReadFile(row.written, row.offset, image.size()), image);
    }
}

// A value the page reads as something else is said once, before the port
// is opened, with its line; under --strict it is refused and nothing is sent.
TEST_F(Recipes, AValueThePageReadsOtherwiseIsSaidOnceOrRefused) {
    Start({"--verbose"});
    const std::string recipe = Recipe("--command IA1\n--command IGP --set 1000=1 --set 1052=300\n");
    const std::string reading = recipe + ":2: control 1052: '300' reads as 255";
    EXPECT_EQ(Cli({"--strict", "run", recipe}), 2);
    EXPECT_EQ(errors, "tr-mx8qn-l_cli: " + reading + " (--strict)\n");
    EXPECT_EQ(sim->ErrorOutput().find("opened the line"), std::string::npos);
    ASSERT_EQ(Cli({"run", recipe}), 0) << errors;
    EXPECT_EQ(errors.find("tr-mx8qn-l_cli: " + reading + "\n"), 0u) << errors;
    EXPECT_EQ(Count(errors, "reads as"), 1u) << errors;
    EXPECT_EQ(log.back(), "2: @1 0");
}

// A unit that does not answer the third command: the run ends there with
// its status; with --keep-going it goes on, and ends with the worst.
TEST_F(Recipes, AFailingStepEndsTheRunUnlessKeepGoing) {
    Start({"--no-reply", "--fault-on", "3"});
    const std::string recipe = Recipe("--command IA1\n--command IA1\n--command IA1\n--command IA1\n");
    EXPECT_EQ(Cli({"run", recipe}), 1);
    EXPECT_EQ(log.front(), "1: @1 0 TR-MX8QN-L");
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("4:", 0) == 0; }), 0);
    EXPECT_NE(errors.find(recipe + ":3: the step failed (exit status 1)"), std::string::npos) << errors;
    EXPECT_NE(Summary().find(": 4 steps, 2 done, 1 failed, 1 not run, "), std::string::npos) << errors;

    sim.reset();
    Start({"--no-reply", "--fault-on", "3"});
    EXPECT_EQ(Cli({"--keep-going", "run", recipe}), 1);
    EXPECT_EQ(log.back(), "4: @1 0 TR-MX8QN-L");
    EXPECT_NE(Summary().find(": 4 steps, 3 done, 1 failed, "), std::string::npos) << errors;
}

// Two units run one recipe at once, the second without an answer to its
// second command: a table of both, the worst status, a record per step.
TEST_F(Recipes, SeveralUnitsAtOnceWithATableAndRecords) {
    Start();
    SimProcess faulty({"--flash", dir + "/flash2.bin", "--no-reply", "--fault-on", "2"});
    ASSERT_FALSE(faulty.Path().empty());
    const std::string recipe = Recipe("--command IA1\n--command I02 --set 1000=4\n--req --command I02 --set 1000=4\n");
    const std::string report = dir + "/report.jsonl";
    const int status = Cli({"--port", faulty.Path(), "--report", report, "run", recipe});
    EXPECT_EQ(status, 1) << errors;
    const std::string out = [this] {
        std::string all;
        for (const std::string& line : log) all += line + "\n";
        return all;
    }();
    const std::string table = out.substr(out.find("port "));
    EXPECT_TRUE(std::regex_match(table, std::regex("port +result +steps +time\n" + sim->Path() + " +ok +3/3 +\\d+\\.\\d s\n" +
                                                   faulty.Path() + " +failed at line 2 \\(.*\\) +1/3 +\\d+\\.\\d s\n")))
        << table;
    EXPECT_NE(out.find(sim->Path() + ": 3: @1 0 4 0\n"), std::string::npos) << out;

    std::ifstream in(report);
    std::map<std::string, std::vector<nlohmann::json>> byPort;
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json record = nlohmann::json::parse(line);
        byPort[record.at("port").get<std::string>()].push_back(record);
    }
    ASSERT_EQ(byPort[sim->Path()].size(), 3u);
    ASSERT_EQ(byPort[faulty.Path()].size(), 2u);
    const nlohmann::json& last = byPort[sim->Path()].back();
    EXPECT_EQ(last.at("recipe"), recipe);
    EXPECT_EQ(last.at("line"), 3);
    EXPECT_EQ(last.at("command"), "I02");
    EXPECT_EQ(last.at("mode"), "Req");
    EXPECT_EQ(last.at("outcome"), "complete");
    EXPECT_EQ(last.at("exit_status"), 0);
    EXPECT_TRUE(last.at("failure").is_null());
    const nlohmann::json& failed = byPort[faulty.Path()].back();
    EXPECT_EQ(failed.at("line"), 2);
    EXPECT_EQ(failed.at("exit_status"), 1);
    EXPECT_NE(failed.at("outcome"), "complete");
    EXPECT_TRUE(failed.at("failure").is_string());
}

// Ctrl+C or SIGTERM in the middle of a step's transfer: the run stops there
// as one command would (status 128 + n, the port released, said once), the
// steps after it are not run, and the summary says so.
TEST_F(CliProgram, ARecipeStopsInsideAStepOnASignal) {
    File("image.bin", Pattern(300000, 8));
    struct Row {
        int signal;
        const char* name;
        const char* step;
    };
    const Row rows[] = {
        {SIGINT, "SIGINT", "flash-write image.bin"},
        {SIGTERM, "SIGTERM", "flash-write image.bin"},
        {SIGTERM, "SIGTERM", "flash-read back.bin --size 300000"},
        {SIGTERM, "SIGTERM", "--command IFL --set 1025=image.bin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " in " + row.step);
        Start({"--baud", "19200"});
        const std::string recipe = File("recipe.txt", Bytes("--command IA1\n" + std::string(row.step) + "\n--command IA1\n"));
        CliProcess cli(OnPort({"run", recipe}));
        ASSERT_TRUE(cli.WaitForOutput("2: @1 0\n")) << cli.Out() << cli.Err();
        cli.Signal(row.signal);
        EXPECT_EQ(cli.Wait(), 128 + row.signal);
        EXPECT_EQ(Count(cli.Err(), "stopped by " + std::string(row.name)), 1u) << cli.Err();
        EXPECT_EQ(Count(cli.Err(), "port released"), 1u) << cli.Err();
        EXPECT_NE(cli.Err().find(recipe + ": 3 steps, 1 done, 1 failed, 1 not run, "), std::string::npos) << cli.Err();
        EXPECT_EQ(cli.Out().find("3: "), std::string::npos) << cli.Out();
        EXPECT_TRUE(PortIsFree(sim->Path()));
        sim.reset();
    }
}

}  // namespace
