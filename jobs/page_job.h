#pragma once
// The command through the window's pages as a job: it plays the operator of
// the main window, headless. For each run it sets the ID, the mode, the
// command and the page's controls and presses Execute; what the window
// does in return (its log lines, its error boxes, the transfer's progress,
// how each run ended) it reports to its listener, and keeps as values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/job_listener.h"
#include "jobs/page_settings.h"
#include "jobs/run_tally.h"
#include "protocol/outcome.h"
#include "toolkit/frontend.h"
#include "toolkit/transfer_progress.h"

class CMainDlg;

// How the runs on the window ended, as values.
struct PageJobResult {
    RunTally tally;  // each press of Execute, error boxes, a refusal of the job's own
    bool portOpenFailed = false;
    bool portHeld = false;  // the main window ran, so the port was open
    std::optional<toolkit::TransferProgress> lastReading;

    int ExitStatus() const { return tally.ExitStatus(); }
};

class PageJob {
public:
    struct Values {
        char id = '1';
        bool strict = false;       // a value the page reads otherwise is refused
        bool sayReadings = true;   // false: they were said when the runs were checked
    };
    PageJob(const Values& values, JobListener& listener) : m_values(values), m_listener(listener) {}

    // Each run in turn until one fails or a request to end comes; then
    // closes the window. Log lines go to the listener all the while.
    void RunAll(CMainDlg& window, const std::vector<PageRun>& runs);
    // Sets the window for `run` and presses Execute; false when the window
    // could not be set as asked (nothing sent).
    bool Run(CMainDlg& window, const PageRun& run);

    // What the window shows while the job runs, from its toolkit front end.
    void OnErrorBox(std::string_view text);
    void OnProgress(const toolkit::TransferProgress* progress);
    void OnPortHeld() { m_result.portHeld = true; }
    // How a run on the unit ended (a job that runs without the window
    // reports its own this way).
    void Record(const protocol::Outcome& outcome);

    const PageJobResult& Result() const { return m_result; }

private:
    bool Prepare(CMainDlg& window, const PageRun& run);
    void Refuse(const std::string& reason);

    Values m_values;
    JobListener& m_listener;
    PageJobResult m_result;
    const toolkit::TransferProgress* m_reading = nullptr;  // the transfer's own, while it runs
};

// The window's log lines to `listener` while this lives.
class LogLinesTo {
public:
    LogLinesTo(CMainDlg& window, JobListener& listener);
    ~LogLinesTo();
    LogLinesTo(const LogLinesTo&) = delete;
    LogLinesTo& operator=(const LogLinesTo&) = delete;

private:
    CMainDlg& m_window;
};

// The toolkit front end the window code needs to run headless for a page
// job: the port choice answered with `port`, the main window running the
// job's runs, error boxes and progress going to the job, no file picker.
class HeadlessFrontend final : public toolkit::Frontend {
public:
    explicit HeadlessFrontend(PageJob& job, std::string port = {}, std::vector<PageRun> runs = {})
        : m_job(job), m_port(std::move(port)), m_runs(std::move(runs)) {}

    int RunModal(toolkit::Dialog& dialog) override;
    int MessageBox(const toolkit::Dialog* owner, std::string_view text, std::string_view caption, unsigned type) override;
    int BrowseForFile(toolkit::FileDialogKind kind, std::string& path) override;
    void PumpMessages() override {}
    void ShowProgress(const toolkit::TransferProgress* progress) override { m_job.OnProgress(progress); }

private:
    void ChoosePort(toolkit::Dialog& dialog) const;

    PageJob& m_job;
    std::string m_port;
    std::vector<PageRun> m_runs;
};

// One run on a main window that is already up (a recipe's step), with the
// job's front end in place for this thread while it runs and the window's
// log lines going to `listener`.
PageJobResult RunPageStep(CMainDlg& window, const PageRun& run, const PageJob::Values& values, JobListener& listener);
