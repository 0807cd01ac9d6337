/*
 * Runs a recipe's steps while one main window is modal. Run stores its arguments in members, makes
 * the runner the thread's frontend and opens the window; RunModal then gets that window, calls
 * RunSteps and ends the dialog, which lets Run return the tally.
 */
#include "jobs/recipe_runner.h"

#include <algorithm>

#include "app/CMainDlg.h"
#include "app/unit_session.h"
#include "platform/termination.h"

RecipeTally RecipeRunner::Run(const std::vector<RecipeLine>& lines, char id, bool keepGoing, const StepRunner& runStep) {
    m_lines = &lines;
    m_id = id;
    m_keepGoing = keepGoing;
    m_runStep = &runStep;
    m_tally = {};
    // The session comes with this lock held; it is given up before the window and its steps exist.
    m_session.m_executeLock.Leave();
    CMainDlg window(m_session);
    toolkit::Frontend* previous = toolkit::SetThreadFrontend(this);
    window.DoModal();
    toolkit::SetThreadFrontend(previous);
    return m_tally;
}

int RecipeRunner::RunModal(toolkit::Dialog& dialog) {
    // A dialog of another type runs no steps and is just cancelled.
    if (auto* window = dynamic_cast<CMainDlg*>(&dialog)) RunSteps(*window);
    dialog.EndDialog(toolkit::IDCANCEL);
    return dialog.Result();
}

void RecipeRunner::RunSteps(CMainDlg& window) {
    char id = m_id;
    for (size_t i = 0; i < m_lines->size(); ++i) {
        const RecipeLine& line = (*m_lines)[i];
        if (platform::PendingTermination() != 0) break;
        if (line.newId) {
            id = *line.newId;
            continue;
        }
        const int status = (*m_runStep)(window, i, id);
        // A step stopped by a signal has said so, and that the port was released.
        if (status > 128) m_tally.stoppedInStep = true;
        // Statuses 0, 2 and 1 in a run that keeps going give done 1, failed 2, worst 2; ID lines
        // count as neither.
        ++(status == 0 ? m_tally.done : m_tally.failed);
        m_tally.worst = std::max(m_tally.worst, status);
        m_listener.OnStepEnded(line.line, status);
        if (status != 0 && (!m_keepGoing || platform::PendingTermination() != 0)) break;
    }
}

int RecipeRunner::MessageBox(const toolkit::Dialog*, std::string_view text, std::string_view, unsigned) {
    m_listener.OnProblem(ProblemKind::ErrorBox, text);
    return toolkit::IDOK;
}

int RecipeRunner::BrowseForFile(toolkit::FileDialogKind, std::string&) { return toolkit::IDCANCEL; }
