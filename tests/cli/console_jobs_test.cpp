// The table of the console's jobs as the user meets it: each row in --help,
// a recipe's line taking it or not as the row says, and its check refusing
// bad input before any port is waited for or opened. And a recipe's line
// read as the command line reads the same words, the run's values given to
// a step by name where the step gives none of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdlib.h>

#include "cli/options/cli_options.h"
#include "cli/options/console_jobs.h"
#include "cli/runners/recipe.h"
#include "cli/runners/run_cli.h"
#include "support/manual_clock.h"
#include "support/pty_peer.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, filled with fixed inputs and removed afterwards. StepLines
// and RefusedInputs refer to these files by name, so renaming one here changes what their rows
// test.
class JobTable : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "/trmx-jobs-XXXXXX";
        // mkdtemp replaces the six X's in the string itself, so it needs the writable buffer of
        // data(). A failed assertion here ends SetUp and the test's body is not run.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The trailing slash lets Write, Path and RefusedInputs form a path by plain appending.
        m_folder = pattern + "/";
        Write("image.bin", std::string(1000, 'x'));
        Write("existing.txt", "a file that is there");
        Write("damaged.snapshot", "no snapshot at all\n");
        fs::create_directory(m_folder + "folder");
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Replaces a file of the same name. The stream is a temporary that closes at the end of its
    // statement, so the bytes can be read by the time the path is returned.
    std::string Write(const std::string& name, const std::string& bytes) {
        std::ofstream(m_folder + name, std::ios::binary) << bytes;
        return m_folder + name;
    }
    std::string Path(const std::string& name) const { return m_folder + name; }

    // The recipe of one line, loaded on `port`; "" when it was taken, else why not.
    std::string LoadLine(const std::string& line, const std::string& port) {
        const std::string recipe = Write("recipe.txt", line + "\n");
        std::string reason;
        const std::optional<CliOptions> run = ParseCliOptions({"--port", port, "run", recipe}, &reason);
        // The prefix keeps a refused `run` command line from passing for a refused recipe line,
        // whose text starts with the recipe's path.
        if (!run) return "the run itself: " + reason;
        std::ostringstream warnings;
        return LoadRecipe(*run, &reason, warnings) ? std::string() : reason;
    }

    std::string m_folder;
};

// What the peer of a real port received.
std::string Drain(PtyPeer& unit) {
    // Bytes are turned into characters one for one, so an empty string means that nothing arrived.
    const std::vector<uint8_t> bytes = unit.Drain(std::chrono::milliseconds(50));
    return {bytes.begin(), bytes.end()};
}

// One line of each job for a recipe, its files in the test's folder.
const std::map<Job, std::string>& StepLines() {
    // Every row of ConsoleJobs needs an entry here, since the test that walks the table stops at a
    // job without one. File names are bare because a recipe's files are found from the recipe's
    // own folder.
    static const std::map<Job, std::string> lines = {
        {Job::None, "--command IA1"},
        {Job::FlashWrite, "flash-write image.bin --verify"},
        {Job::FlashRead, "flash-read read.bin --size 16"},
        {Job::Snapshot, "snapshot new.snapshot"},
        {Job::Compare, "compare existing.txt"},
        {Job::Recipe, "run other.txt"},
        {Job::Station, "station flash-write image.bin"},
    };
    return lines;
}

TEST_F(JobTable, EveryJobIsInTheHelpAndItsNamesAreTheParsers) {
    const std::string help = CliUsage();
    for (const ConsoleJob& row : ConsoleJobs()) {
        std::istringstream usage(row.usage);
        // A usage text may hold several lines. Each is sought together with its newline, so a help
        // line that goes on after the usage text does not match.
        for (std::string line; std::getline(usage, line);) {
            EXPECT_NE(help.find(line + "\n"), std::string::npos) << "usage line of " << row.name << ": " << line;
        }
        // An empty help text is allowed and leaves nothing to look for; the pointer itself must
        // not be null.
        if (*row.help != 0) {
            EXPECT_NE(help.find(row.help), std::string::npos) << row.name;
        }
        // A row without a name has no sub-command, so the name checks below do not apply to it.
        if (*row.name == 0) continue;
        // The spaces on both sides make the name match as a whole word, not as a part of a longer
        // one.
        EXPECT_NE(std::string(row.usage).find(std::string(" ") + row.name + " "), std::string::npos) << row.name;
        EXPECT_NE(JobNames().find(row.name), std::string::npos) << row.name;
        // Addresses are compared: the lookup must return the table's own row, not an equal copy.
        EXPECT_EQ(ConsoleJobNamed(row.name), &row);
    }
    std::string reason;
    EXPECT_FALSE(ParseCliOptions({"--port", "COM1", "erase", "x"}, &reason));
    EXPECT_EQ(reason, "unknown sub-command: erase (" + JobNames() + ")");
}

TEST_F(JobTable, ARecipesLineIsEachJobThatTheTableAllows) {
    PtyPeer unit;  // a port that is there; a recipe's check never opens it
    for (const ConsoleJob& row : ConsoleJobs()) {
        const auto line = StepLines().find(row.job);
        ASSERT_NE(line, StepLines().end()) << "no recipe line for the job " << row.name;
        const std::string refusal = LoadLine(line->second, unit.SlavePath());
        if (row.recipeStep) {
            EXPECT_EQ(refusal, "") << line->second;
        } else {
            EXPECT_NE(refusal.find(Path("recipe.txt") + ":1: a recipe"), std::string::npos) << line->second << ": " << refusal;
        }
    }
    EXPECT_EQ(LoadLine("snapshot new.snapshot", unit.SlavePath()),
              Path("recipe.txt") + ":1: a recipe's step is a command, flash-write or flash-read");
    // Read once after all the loads, so a byte sent by any of them shows up here.
    EXPECT_EQ(Drain(unit), "");
}

// Bad input for each job, refused by its own check with one line.
struct Refused {
    // The words that follow the port options; the test puts them after both an absent port and a
    // present one.
    std::vector<std::string> words;
    std::string reason;  // a part of the one line
};

// The folder must end in a slash, as the names are appended directly. bad-recipe.txt does not come
// from SetUp: the test has to write it first. The Station row wraps the Recipe row's job and
// expects the same reason, so the inner job's check must be reached through it.
std::map<Job, Refused> RefusedInputs(const std::string& folder) {
    return {
        {Job::None, {{"--command", "IA1", "--report", folder + "existing.txt", "--log", folder + "existing.txt"}, "name the same file"}},
        {Job::FlashWrite, {{"flash-write", folder + "folder"}, "is a folder, not an image file"}},
        {Job::FlashRead, {{"flash-read", folder + "folder", "--size", "16"}, "is a folder, not a receive file"}},
        {Job::Snapshot, {{"snapshot", folder + "existing.txt"}, "existing.txt"}},
        {Job::Compare, {{"compare", folder + "damaged.snapshot"}, "damaged.snapshot"}},
        {Job::Recipe, {{"run", folder + "bad-recipe.txt"}, "bad-recipe.txt:2: unknown option: --bogus"}},
        {Job::Station, {{"station", "run", folder + "bad-recipe.txt"}, "bad-recipe.txt:2: unknown option: --bogus"}},
    };
}

TEST_F(JobTable, EachJobRefusesItsBadInputBeforeAnyPortIsWaitedForOrOpened) {
    // The first line is valid and the second is not, which gives the ":2:" in the expected
    // reasons.
    Write("bad-recipe.txt", "--command IA1\n--bogus\n");
    PtyPeer unit;
    for (const auto& [job, refused] : RefusedInputs(m_folder)) {
        const std::string name = ConsoleJobOf(job).name;
        // A port that is absent, waited for up to a day: the refusal comes first, at once.
        ManualClock clock(1000);
        clock.Install();
        std::vector<std::string> args = {"--port", Path("no-such-port"), "--wait", "86400"};
        args.insert(args.end(), refused.words.begin(), refused.words.end());
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCli(args, out, err), 2) << name;
        // The clock started at 1000 and must still read 1000, so no time was spent on the --wait.
        EXPECT_EQ(clock.Now(), 1000u) << name << ": waited";
        const std::string said = err.str();
        // rfind with position 0 tries only the start of the text, so this is a "starts with"
        // check.
        EXPECT_EQ(said.rfind("tr-mx8qn-l_cli: ", 0), 0u) << said;
        // The first newline must also be the last character, which holds for exactly one finished
        // line.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << name << ": more than one line: " << said;
        EXPECT_NE(said.find(refused.reason), std::string::npos) << name << ": " << said;
        // A port that is there: nothing goes out on it.
        args = {"--port", unit.SlavePath()};
        args.insert(args.end(), refused.words.begin(), refused.words.end());
        std::ostringstream err2;
        EXPECT_EQ(RunCli(args, out, err2), 2) << name;
        // The same text as with the absent port, so the refusal does not depend on the port's
        // state.
        EXPECT_EQ(err2.str(), said) << name;
        EXPECT_EQ(Drain(unit), "") << name;
        // Both runs write to the same stream, so this covers the two of them.
        EXPECT_EQ(out.str(), "") << name;
    }
}

// The values a job runs with, as one text to compare.
std::string Values(const CliOptions& o) {
    // Each "given" flag is printed right behind its value: `--retries 3` appears as "retries 31".
    // A value that was set and an equal one that was not therefore differ. The args are listed in
    // order, so their order must agree too.
    std::ostringstream text;
    text << "job " << static_cast<int>(o.job) << " file " << o.file << " port " << o.Port() << " id " << o.id << o.idGiven
         << " command " << o.command << " req " << o.req << " address " << o.address << " size " << o.size << " verify "
         << o.verify << " retries " << o.retries << o.retriesGiven << " stall " << o.stallLimitSeconds << o.stallLimitGiven
         << " from " << o.fromPiece << " strict " << o.strict << " settings";
    for (const ControlSetting& s : o.settings) text << ' ' << s.control << '=' << s.value;
    text << " args";
    for (const std::string& word : o.args) text << ' ' << word;
    return text.str();
}

TEST_F(JobTable, AStepMeansWhatTheSameWordsMeanOnTheCommandLine) {
    const char* const lines[] = {
        "flash-write image.bin --address 0x100 --verify --retries 3 --stall-limit 7",
        "--retries 0 flash-read read.bin --size 300 --address 10 --from-piece 1",
        "--req --command I00 --set 1000=2",
        "--command I57 --set '1015=1,000'",
        "--command IA1 --strict",
    };
    for (const char* line : lines) {
        // The `--id 2` line counts as a step, so the line under test is the second, steps[1]. Its
        // id reaches StepOptions as the third argument, matching the `--id 2` given to the command
        // line below.
        const std::string recipe = Write("recipe.txt", std::string("--id 2\n") + line + "\n");
        std::string reason;
        const std::optional<CliOptions> run = ParseCliOptions({"--port", "/dev/null", "run", recipe}, &reason);
        ASSERT_TRUE(run) << reason;
        std::ostringstream warnings;
        const std::optional<Recipe> loaded = LoadRecipe(*run, &reason, warnings);
        ASSERT_TRUE(loaded) << reason;
        ASSERT_EQ(loaded->steps.size(), 2u);
        const RecipeStep& step = loaded->steps[1];
        // The same words on the command line, the file named from the recipe's folder.
        std::vector<std::string> args = {"--port", "/dev/null", "--id", "2"};
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            if (word.find(".bin") != std::string::npos) word = Path(word);
            // The recipe's reader takes quotes off, as a shell would, so they are removed here by
            // hand: '1015=1,000' has 12 characters, and the 10 from index 1 are kept. Words are
            // split at blanks, so a quoted value in the lines must not contain one.
            if (word.front() == '\'') word = word.substr(1, word.size() - 2);
            args.push_back(word);
        }
        const std::optional<CliOptions> alone = ParseCliOptions(args, &reason);
        ASSERT_TRUE(alone) << reason;
        EXPECT_EQ(Values(StepOptions(step, *run, '2')), Values(*alone)) << line;
    }
}

// The run gives retries 5 and stall limit 9. The first step has its own retries 1 and takes the 9;
// the second has its own stall limit 0 and takes the 5. A given 0 thus counts as a value, not as a
// missing one.
TEST_F(JobTable, AStepsOwnValuesWinOverTheRunsByName) {
    const std::string recipe = Write("recipe.txt",
                                     "flash-write image.bin --retries 1\n"
                                     "flash-write image.bin --stall-limit 0\n"
                                     "--command IA1\n");
    std::string reason;
    const std::optional<CliOptions> run = ParseCliOptions(
        {"--port", "/dev/null", "--retries", "5", "--stall-limit", "9", "--strict", "--report", Path("r.jsonl"), "run", recipe},
        &reason);
    ASSERT_TRUE(run) << reason;
    std::ostringstream warnings;
    const std::optional<Recipe> loaded = LoadRecipe(*run, &reason, warnings);
    ASSERT_TRUE(loaded) << reason;
    ASSERT_EQ(loaded->steps.size(), 3u);
    struct Row {
        uint32_t retries;
        uint32_t stall;
        // The end of the step's words joined by blanks: its own words first, then the value taken
        // from the run.
        const char* argsEnd;
    };
    const Row rows[] = {
        {1, 9, "image.bin --retries 1 --stall-limit 9"},
        {5, 0, "image.bin --stall-limit 0 --retries 5"},
        {2, 10, "--command IA1"},  // a command takes neither: they are a flash job's
    };
    for (size_t i = 0; i < 3; ++i) {
        const CliOptions step = StepOptions(loaded->steps[i], *run, '3');
        EXPECT_EQ(step.retries, rows[i].retries) << i;
        EXPECT_EQ(step.stallLimitSeconds, rows[i].stall) << i;
        std::string args;
        for (const std::string& word : step.args) args += (args.empty() ? "" : " ") + word;
        EXPECT_EQ(args.rfind("--port /dev/null --id 3 ", 0), 0u) << args;
        // Only the end is compared, so a folder put before image.bin does not matter.
        EXPECT_EQ(args.substr(args.size() - std::string(rows[i].argsEnd).size()), rows[i].argsEnd) << args;
        // Unlike the two flash values, strict and the report path reach every step, the command
        // included.
        EXPECT_TRUE(step.strict);
        EXPECT_EQ(step.reportPath, Path("r.jsonl"));
        EXPECT_EQ(step.recipeName, recipe);
        // Recipe lines count from 1, while the steps are indexed from 0.
        EXPECT_EQ(step.recipeLine, i + 1);
    }
}

}  // namespace
