#pragma once
// The run of a checked recipe on one unit: its steps in order on one main
// window over one open session, under the ID in force (a line of its own
// changes it for the steps after it); a step that fails ends the run unless
// the run keeps going; a request to end ends it. What each step is and how
// it runs is the caller's (a command through the pages, a flash job); the
// runner tells its listener how each step ended.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jobs/job_listener.h"
#include "toolkit/frontend.h"

class CMainDlg;
class UnitSession;

// A recipe's line as the runner goes through them: a step, or an ID change.
struct RecipeLine {
    uint32_t line = 0;  // in the recipe, from 1
    std::optional<char> newId;
};

// How far the run got.
struct RecipeTally {
    size_t done = 0;
    size_t failed = 0;
    int worst = 0;               // the highest exit status of a step
    bool stoppedInStep = false;  // a signal ended a step (which has said so)
};

class RecipeRunner final : public toolkit::Frontend {
public:
    // Runs the step at `index` of the lines on `window` under unit `id`;
    // returns its exit status (128 + n for a signal).
    using StepRunner = std::function<int(CMainDlg& window, size_t index, char id)>;

    // `session`: open, its execute lock held as the opening leaves it.
    RecipeRunner(UnitSession& session, JobListener& listener) : m_session(session), m_listener(listener) {}

    RecipeTally Run(const std::vector<RecipeLine>& lines, char id, bool keepGoing, const StepRunner& runStep);

    // The main window runs the steps; between steps a box is a problem
    // told to the listener, and nothing picks a file.
    int RunModal(toolkit::Dialog& dialog) override;
    int MessageBox(const toolkit::Dialog* owner, std::string_view text, std::string_view caption, unsigned type) override;
    int BrowseForFile(toolkit::FileDialogKind kind, std::string& path) override;
    void PumpMessages() override {}

private:
    void RunSteps(CMainDlg& window);

    UnitSession& m_session;
    JobListener& m_listener;
    const std::vector<RecipeLine>* m_lines = nullptr;
    char m_id = '1';
    bool m_keepGoing = false;
    const StepRunner* m_runStep = nullptr;
    RecipeTally m_tally;
};
