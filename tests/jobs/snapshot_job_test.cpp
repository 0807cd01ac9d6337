// The snapshot and compare jobs with no front end: through the main
// window's pages on a pty, against a scripted unit and against the
// simulated unit, each heard through a listener that records what it is
// told.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/CMainDlg.h"
#include "app/snapshot_files.h"
#include "app/unit_session.h"
#include "app/unit_snapshot.h"
#include "jobs/job_listener.h"
#include "jobs/snapshot_job.h"
#include "protocol/command_cycle.h"
#include "sim_process.h"
#include "support/link_fixture.h"
#include "support/manual_clock.h"
#include "support/window_fixture.h"

namespace {

// What a job told its listener, in order: "requests 3/103", "log <bytes>",
// "outcome <word>"; and the requests' count as a front end shows it.
class Heard final : public JobListener {
public:
    void OnLogLine(std::string_view bytes) override { events.push_back("log " + std::string(bytes)); }
    void OnRequestsDone(size_t done, size_t total) override {
        events.push_back("requests " + std::to_string(done) + "/" + std::to_string(total));
        steps.push_back(snapshot::DescribeStep(done, total));
    }
    void OnOutcome(const protocol::Outcome& outcome) override {
        events.push_back(std::string("outcome ") + protocol::EndingWord(outcome.ending));
    }
    void OnProblem(ProblemKind, std::string_view text) override { events.push_back("problem " + std::string(text)); }
    void OnNote(std::string_view text) override { events.push_back("note " + std::string(text)); }

    std::vector<std::string> events;
    std::vector<std::string> steps;
};

class SnapshotInWindow : public ::testing::Test {
protected:
    static constexpr int kGammaSwitch = 10;  // "I73"
    WindowOnPty w;
    QuietLineClock clock{0};  // a reply that does not come is given up once the line is quiet
    Heard heard;
};

TEST_F(SnapshotInWindow, OnlyReqLinesGoOutAndTheWindowIsLeftAsItWas) {
    w.SelectCommand(kGammaSwitch);
    w.window.Page(kGammaSwitch).Item<toolkit::ComboBox>(1000)->SetCurSel(3);
    w.window.Page(kGammaSwitch).Item<toolkit::ComboBox>(1018)->SetCurSel(2);
    const std::vector<snapshot::Request> plan = snapshot::PlanRequests(false);
    for (size_t i = 0; i < plan.size(); ++i) w.unit.Reply("@1 0 " + std::to_string(i) + "\r");

    const snapshot::RunResult result = snapshot::TakeSnapshot(w.window, false, ".", heard);
    const std::vector<std::string>& steps = heard.steps;

    ASSERT_EQ(result.ending, snapshot::RunEnding::Complete) << result.problem;
    const std::string sent = w.unit.Received();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\r'), static_cast<long>(plan.size()));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '!'), 0) << sent;
    EXPECT_EQ(sent.rfind("?1 I00 0\r?1 I00 1\r", 0), 0u) << sent;
    ASSERT_EQ(result.snapshot.records.size(), plan.size());
    EXPECT_EQ(result.snapshot.records[0].request, "?1 I00 0");
    EXPECT_EQ(result.snapshot.records[0].fields, std::vector<std::string>{"@1 0 0"});
    EXPECT_EQ(result.snapshot.header.port, w.link.session.PortName());
    EXPECT_EQ(steps.front(), "snapshot 0/" + std::to_string(plan.size()));
    EXPECT_EQ(steps.back(), "snapshot " + std::to_string(plan.size()) + "/" + std::to_string(plan.size()));
    // The log pane shows the replies as the pages logged them.
    EXPECT_EQ(w.LogLines().size(), plan.size());
    // Set, the command, its page and its lists as they were.
    EXPECT_EQ(w.window.m_setReqCombo->GetCurSel(), 0);
    EXPECT_EQ(w.window.m_commandCombo->GetCurSel(), kGammaSwitch);
    EXPECT_EQ(w.window.VisiblePage(), kGammaSwitch);
    EXPECT_EQ(w.window.Page(kGammaSwitch).Item<toolkit::ComboBox>(1000)->GetCurSel(), 3);
    EXPECT_EQ(w.window.Page(kGammaSwitch).Item<toolkit::ComboBox>(1017)->GetCurSel(), 0);
    EXPECT_EQ(w.window.Page(kGammaSwitch).Item<toolkit::ComboBox>(1018)->GetCurSel(), 2);
}

TEST_F(SnapshotInWindow, ARequestWithoutAReplyIsRecordedAsLoggedAndTheRestStillRuns) {
    const std::vector<snapshot::Request> plan = snapshot::PlanRequests(false);
    for (size_t i = 0; i < plan.size(); ++i) w.unit.Reply(i == 1 ? std::nullopt : std::optional<std::string>("@1 0\r"));
    const snapshot::RunResult result = snapshot::TakeSnapshot(w.window, false, ".", heard);
    ASSERT_EQ(result.ending, snapshot::RunEnding::StepsFailed) << result.problem;
    ASSERT_EQ(result.snapshot.records.size(), plan.size());
    EXPECT_EQ(result.snapshot.records[1].fields, std::vector<std::string>{"Receive error."});
    EXPECT_FALSE(result.snapshot.records[1].complete);
    EXPECT_TRUE(result.snapshot.records[2].complete);
}

TEST_F(SnapshotInWindow, AUnitThatAnswersNothingEndsTheRunAfterAFewRequests) {
    const std::vector<snapshot::Request> plan = snapshot::PlanRequests(false);
    for (size_t i = 0; i < plan.size(); ++i) {
        // One missed reply, then the unit goes quiet for good.
        w.unit.Reply(i == 0 || i >= 2 ? std::nullopt : std::optional<std::string>("@1 0\r"));
    }
    const snapshot::RunResult result = snapshot::TakeSnapshot(w.window, false, ".", heard);
    EXPECT_EQ(result.ending, snapshot::RunEnding::Silent);
    EXPECT_EQ(result.problem, "the unit does not answer (3 requests in a row without a reply)");
    const std::string sent = w.unit.Received();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\r'), static_cast<long>(2 + snapshot::kUnansweredInARow)) << sent;
}

TEST_F(SnapshotInWindow, WhileACommandRunsNothingIsSent) {
    ASSERT_TRUE(w.link.session.m_executeLock.TryEnter());
    const snapshot::RunResult result = snapshot::TakeSnapshot(w.window, false, ".", heard);
    w.link.session.m_executeLock.Leave();
    EXPECT_EQ(result.ending, snapshot::RunEnding::Busy);
    EXPECT_EQ(w.unit.Received(), "");
}

// What a whole run of `snapshot` tells its listener: before each request
// the count so far, its log lines as they come, its outcome; the count of
// all at the end.
std::vector<std::string> EventsOfWholeRun(const snapshot::Snapshot& snapshot) {
    const size_t total = snapshot.records.size();
    std::vector<std::string> events;
    for (size_t i = 0; i < total; ++i) {
        events.push_back("requests " + std::to_string(i) + "/" + std::to_string(total));
        for (const std::string& field : snapshot.records[i].fields) events.push_back("log " + field);
        events.push_back(std::string("outcome ") + protocol::EndingWord(protocol::Ending::Complete));
    }
    events.push_back("requests " + std::to_string(total) + "/" + std::to_string(total));
    return events;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The main window on a session to the simulated unit, as the application
// makes it once the port is open; nothing of the console or a window's
// front end.
class JobsOnSimulatedUnit : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir);
        sim = std::make_unique<SimProcess>(std::vector<std::string>{"--verbose"});
        ASSERT_FALSE(sim->Path().empty()) << sim->ErrorOutput();
        ASSERT_EQ(session.Open(1, sim->Path()), kPortOk);
        ASSERT_TRUE(window.Create(nullptr));
    }
    void TearDown() override {
        session.Close();
        sim.reset();
        std::filesystem::remove_all(dir);
    }
    size_t SetLinesHeard() {
        const std::string log = sim->ErrorOutput();
        size_t count = 0;
        for (size_t at = log.find("<- !"); at != std::string::npos; at = log.find("<- !", at + 1)) ++count;
        return count;
    }

    QuickCloseClock clock;
    std::string dir = TempFlashPath() + ".snapshots";
    std::unique_ptr<SimProcess> sim;
    UnitSession session;
    CMainDlg window{session};
    Heard heard;
};

TEST_F(JobsOnSimulatedUnit, ASnapshotIsSavedAndItsListenerHearsEachRequestInOrder) {
    const std::string path = dir + "/a.snap";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const snapshot::RunResult result = snapshot::SaveSnapshot(window, path, false, false, heard);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    ASSERT_EQ(result.ending, snapshot::RunEnding::Complete) << result.problem;
    EXPECT_EQ(out + err, "") << "a job writes no standard stream";
    const snapshot::Snapshot& taken = result.snapshot;
    ASSERT_EQ(taken.records.size(), 103u);
    EXPECT_EQ(taken.header.port, sim->Path());
    EXPECT_EQ(taken.header.id, "1");
    EXPECT_EQ(taken.records.front().request, "?1 I00 0");
    EXPECT_EQ(taken.records.front().fields, std::vector<std::string>{"@1 0 0 0"});
    EXPECT_EQ(heard.events, EventsOfWholeRun(taken));
    EXPECT_EQ(FileText(path), snapshot::FormatSnapshot(taken));
    EXPECT_EQ(SetLinesHeard(), 0u) << sim->ErrorOutput();
    // A second one does not replace the first unless asked to, and says so
    // before it asks the unit anything.
    Heard again;
    const snapshot::RunResult refused = snapshot::SaveSnapshot(window, path, false, false, again);
    EXPECT_EQ(refused.ending, snapshot::RunEnding::FileError);
    EXPECT_EQ(refused.problem, path + " exists (--force replaces it)");
    EXPECT_TRUE(again.events.empty());
}

TEST_F(JobsOnSimulatedUnit, TheCompareWithTheUnitListsExactlyTheSettingThatChanged) {
    const std::string path = dir + "/a.snap";
    ASSERT_EQ(snapshot::SaveSnapshot(window, path, false, false, heard).ending, snapshot::RunEnding::Complete);
    std::string reason;
    const std::optional<snapshot::Snapshot> a = snapshot::LoadSnapshot(path, &reason);
    ASSERT_TRUE(a.has_value()) << reason;
    EXPECT_TRUE(snapshot::CompareSnapshots(*a, *a).differences.empty());

    Heard same;
    const snapshot::UnitComparison unchanged = snapshot::CompareWithUnit(window, *a, same);
    ASSERT_EQ(unchanged.run.ending, snapshot::RunEnding::Complete) << unchanged.run.problem;
    EXPECT_TRUE(unchanged.comparison.differences.empty());
    EXPECT_EQ(unchanged.comparison.requests, 103u);
    EXPECT_EQ(same.events, EventsOfWholeRun(unchanged.run.snapshot));

    // Channel 3's offset of I56 set on the unit behind the job's back.
    class Quiet final : public LogSink {
        void AppendLog(std::string_view) override {}
    } quiet;
    ASSERT_TRUE(protocol::RunCommandCycle(session, quiet, "!1 I56 3 1 -5\r"));
    Heard changedHeard;
    const snapshot::UnitComparison changed = snapshot::CompareWithUnit(window, *a, changedHeard);
    ASSERT_EQ(changed.run.ending, snapshot::RunEnding::Complete) << changed.run.problem;
    ASSERT_EQ(changed.comparison.differences.size(), 1u);
    const snapshot::Difference& d = changed.comparison.differences.front();
    EXPECT_EQ(d.request, "?1 I56 3");
    EXPECT_EQ(d.a, std::optional<std::string>("@1 0 3 0 0"));
    EXPECT_EQ(d.b, std::optional<std::string>("@1 0 3 1 -5"));
    EXPECT_EQ(changed.comparison.requests, 103u);
    EXPECT_EQ(SetLinesHeard(), 1u) << "only the test's own Set: " << sim->ErrorOutput();
}

}  // namespace
