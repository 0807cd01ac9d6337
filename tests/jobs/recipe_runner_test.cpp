// The recipe's runner and the command through the pages as a job, against
// the simulated unit on a real pty, with no console: what they tell a
// recording listener, in order, and how far the run got. Nothing goes to a
// standard stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/unit_session.h"
#include "jobs/page_job.h"
#include "jobs/recipe_runner.h"
#include "res/commands.h"
#include "sim_process.h"
#include "support/manual_clock.h"

namespace {

// What the jobs told, one event a line.
class Recorder final : public JobListener {
public:
    void OnLogLine(std::string_view bytes) override { Add("log " + std::string(bytes)); }
    void OnProblem(ProblemKind kind, std::string_view text) override {
        Add(std::string(kind == ProblemKind::ErrorBox ? "box " : "refusal ") + std::string(text));
    }
    void OnNote(std::string_view text) override { Add("note " + std::string(text)); }
    void OnOutcome(const protocol::Outcome& outcome) override { Add(std::string("outcome ") + protocol::EndingWord(outcome.ending)); }
    void OnStepEnded(uint32_t line, int status) override { Add("step " + std::to_string(line) + " " + std::to_string(status)); }
    std::vector<std::string> events;

private:
    void Add(std::string event) { events.push_back(std::move(event)); }
};

// A step of the recipe: a command through the pages, or an ID change.
struct Step {
    uint32_t line;
    std::optional<char> newId;
    PageRun run;
};

PageRun Command(const char* code, bool req = false, std::vector<ControlSetting> settings = {}) {
    return {res::FindCommand(code), req, std::move(settings)};
}

class RecipeRunnerTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(m_flash); }

    // Runs `steps` on a unit started with `simArgs`; the standard streams
    // are watched all the while.
    RecipeTally Run(const std::vector<Step>& steps, bool keepGoing, std::vector<std::string> simArgs = {}) {
        simArgs.insert(simArgs.end(), {"--flash", m_flash});
        SimProcess sim(simArgs);
        EXPECT_FALSE(sim.Path().empty()) << sim.ErrorOutput();
        std::ostringstream out;
        std::ostringstream err;
        std::streambuf* cout = std::cout.rdbuf(out.rdbuf());
        std::streambuf* cerr = std::cerr.rdbuf(err.rdbuf());
        RecipeTally tally;
        {
            UnitSession session;
            EXPECT_EQ(session.Open(1, sim.Path()), kPortOk);
            std::vector<RecipeLine> lines;
            for (const Step& step : steps) lines.push_back({step.line, step.newId});
            RecipeRunner runner(session, recorder);
            tally = runner.Run(lines, '1', keepGoing, [&](CMainDlg& window, size_t index, char id) {
                return RunPageStep(window, steps[index].run, {.id = id}, recorder).ExitStatus();
            });
            session.Close();
        }
        std::cout.rdbuf(cout);
        std::cerr.rdbuf(cerr);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "");
        return tally;
    }

    QuietLineClock clock{0};  // a reply's time limit runs out once the line has gone quiet
    Recorder recorder;

private:
    std::string m_flash = TempFlashPath();
};

TEST_F(RecipeRunnerTest, StepsRunInOrderUnderTheIdInForce) {
    const RecipeTally tally = Run({{1, {}, Command("I1D", false, {{1000, "a"}})},
                                   {2, 'a', {}},
                                   {3, {}, Command("I1D", true)}},
                                  false);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"log @1 0", "outcome complete", "step 1 0", "log @a 0 a",
                                                         "outcome complete", "step 3 0"}));
    EXPECT_EQ(tally.done, 2u);
    EXPECT_EQ(tally.failed, 0u);
    EXPECT_EQ(tally.worst, 0);
}

// The unit does not answer the third command.
TEST_F(RecipeRunnerTest, AFailedStepEndsTheRunUnlessItKeepsGoing) {
    const std::vector<Step> steps = {
        {1, {}, Command("IA1")}, {2, {}, Command("IA1")}, {3, {}, Command("IA1")}, {4, {}, Command("IA1")}};
    const std::vector<std::string> silentThird = {"--no-reply", "--fault-on", "3"};
    struct Row {
        bool keepGoing;
        size_t done;
        std::string lastEvent;
    };
    for (const Row& row : {Row{false, 2, "step 3 1"}, Row{true, 3, "step 4 0"}}) {
        recorder.events.clear();
        const RecipeTally tally = Run(steps, row.keepGoing, silentThird);
        EXPECT_EQ(tally.done, row.done) << row.keepGoing;
        EXPECT_EQ(tally.failed, 1u) << row.keepGoing;
        EXPECT_EQ(tally.worst, 1) << row.keepGoing;
        ASSERT_FALSE(recorder.events.empty());
        EXPECT_EQ(recorder.events.back(), row.lastEvent) << row.keepGoing;
        EXPECT_NE(std::find(recorder.events.begin(), recorder.events.end(), "step 3 1"), recorder.events.end());
    }
}

// A setting the page cannot take is the job's own refusal: nothing is
// sent, status 2, and the run ends there.
TEST_F(RecipeRunnerTest, ARefusedSettingIsAProblemOfTheJob) {
    const RecipeTally tally =
        Run({{1, {}, Command("I73", false, {{1017, "Purple"}})}, {2, {}, Command("IA1")}}, false);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"refusal control 1017 has no entry Purple", "step 1 2"}));
    EXPECT_EQ(tally.failed, 1u);
    EXPECT_EQ(tally.worst, 2);
}

}  // namespace
