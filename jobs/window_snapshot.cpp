#include "jobs/window_snapshot.h"

#include "app/CMainDlg.h"
#include "app/unit_session.h"
#include "jobs/job_listener.h"
#include "jobs/snapshot_job.h"
#include "res/texts.h"
#include "toolkit/dialog.h"
#include "toolkit/frontend.h"

namespace {

// Counts the requests in the window's title.
class TitleSteps final : public JobListener {
public:
    explicit TitleSteps(toolkit::Frontend& frontend) : m_frontend(frontend) {}
    ~TitleSteps() override { m_frontend.ShowStep({}); }
    TitleSteps(const TitleSteps&) = delete;
    TitleSteps& operator=(const TitleSteps&) = delete;

    void OnRequestsDone(size_t done, size_t total) override { m_frontend.ShowStep(snapshot::DescribeStep(done, total)); }

private:
    toolkit::Frontend& m_frontend;
};

// Whether the window says why a run ended: not for one it never began
// (a command was running) or that was ended on purpose.
bool SaysWhy(const snapshot::RunResult& result) {
    return !result.Whole() && result.ending != snapshot::RunEnding::Busy &&
           result.ending != snapshot::RunEnding::Interrupted;
}

}  // namespace

void SaveSnapshotFromWindow(CMainDlg& window, toolkit::Frontend& frontend) {
    if (window.Session().m_executeLock.IsHeld()) return;  // a command is running
    std::string path;
    if (frontend.BrowseForFile(toolkit::FileDialogKind::Save, path) != toolkit::IDOK) return;
    snapshot::RunResult result;
    {
        TitleSteps title(frontend);
        result = snapshot::SaveSnapshot(window, path, false, true, title);
    }
    const auto box = [&](std::string_view text) {
        frontend.MessageBox(&window, text, toolkit::kAppTitle, toolkit::MB_OK | toolkit::MB_ICONERROR);
    };
    if (result.ending == snapshot::RunEnding::StepsFailed) {
        box(res::kSnapshotIncomplete);
    } else if (SaysWhy(result)) {
        box(result.problem);
    }
}
