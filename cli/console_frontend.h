#pragma once
// The console front end: plays the operator of the window. It answers the
// port choice with the port asked for, and in the main window sets the ID,
// the mode, the command and the page's controls and presses Execute, once
// for each run it was given (a flash write and its read-back share one
// window and one opening of the port), then closes the window.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/page_settings.h"
#include "cli/progress_line.h"
#include "jobs/job_listener.h"
#include "protocol/command_host.h"
#include "protocol/outcome.h"
#include "toolkit/frontend.h"

class CMainDlg;
class RunRecords;
class CCommandPage;

// The same as status lines on a descriptor, for a parent process
// (--status-fd): "progress DONE TOTAL PIECE PIECES MS SENDING",
// "outcome ENDING PIECE PIECES", "verify verified", "verify differs OFFSET",
// "repaired K...". A reader that has gone changes nothing; -1: no lines.
class StatusLines final : public JobListener {
public:
    explicit StatusLines(int fd) : m_fd(fd) {}
    void OnProgress(const toolkit::TransferProgress& reading) override;
    void OnOutcome(const protocol::Outcome& outcome) override;
    void OnVerify(const std::optional<uint64_t>& difference) override;
    void OnRepaired(const std::vector<uint32_t>& pieces) override;

private:
    void Write(const std::string& line) const;
    int m_fd;
};

// "3 5": piece numbers as the console and the status lines write them.
std::string JoinedNumbers(const std::vector<uint32_t>& numbers);

// Where the console writes, and which of its streams are terminals.
struct ConsoleStreams {
    std::ostream& out;
    std::ostream& err;
    bool outIsTerminal = false;
    bool errIsTerminal = false;
    // Who hears the job's progress and outcomes instead of --status-fd (a
    // unit of several run in one process tells the run this way); nullptr:
    // the descriptor.
    JobListener* listener = nullptr;
    // The run's --report and --log files, when it keeps them; the log
    // lines of this unit go there behind `logPrefix` (its port, when the
    // run has several).
    RunRecords* records = nullptr;
    std::string logPrefix = {};
    // Before each log line on standard output (a recipe's step: its line number).
    std::string outPrefix = {};
};

class ConsoleFrontend final : public toolkit::Frontend, public LogSink {
public:
    ConsoleFrontend(const CliOptions& options, std::vector<PageRun> runs, const ConsoleStreams& console);

    int RunModal(toolkit::Dialog& dialog) override;
    int MessageBox(const toolkit::Dialog* owner, std::string_view text, std::string_view caption,
                   unsigned type) override;
    int BrowseForFile(toolkit::FileDialogKind kind, std::string& path) override;
    void PumpMessages() override {}
    void ShowProgress(const toolkit::TransferProgress* progress) override;

    // From the runs' outcomes: 0 every run did all it set out to do, 1 one
    // was refused by the unit or failed on the line, 2 an error box, a run
    // that did not start, or bad usage.
    int ExitStatus() const;
    // How many runs pressed Execute (a failed run ends the rest).
    size_t RunsDone() const { return m_outcomes.size(); }
    // Sets the window for `run` and presses Execute; false when the window
    // could not be set as asked (nothing sent).
    bool RunPage(CMainDlg& window, const PageRun& run);
    // The values were checked and their readings said before the port was
    // opened (a recipe): they are not said again.
    void SkipReadings() { m_skipReadings = true; }
    // Notes how a command ended (a job that runs without the window
    // reports its own) and tells the status descriptor.
    void Record(const protocol::Outcome& outcome);
    // A log line: to standard output as the command wrote it.
    void AppendLog(std::string_view bytes) override { OnLogLine(bytes); }
    bool PortOpenFailed() const { return m_portOpenFailed; }
    // The main window ran, so the port was open.
    bool PortHeld() const { return m_portHeld; }
    // The first run that did not complete, if one did not.
    const protocol::Outcome* FirstFailure() const;
    // The text of the first error box, "" when none was shown.
    const std::string& FirstErrorText() const { return m_firstErrorText; }
    // Who hears the job's progress and outcomes: the run's listener, else
    // the status descriptor.
    JobListener& Listener() { return m_console.listener != nullptr ? *m_console.listener : m_statusLines; }
    // The last reading of the last transfer, once there was one.
    const std::optional<toolkit::TransferProgress>& LastReading() const { return m_lastReading; }
    // Why the first log line that --log lost was lost; "" when none was.
    const std::string& RecordLoss() const { return m_recordLoss; }

private:
    void RunPortChoice(toolkit::Dialog& dialog);
    void RunMainWindow(CMainDlg& window);
    bool Prepare(CMainDlg& window, const PageRun& run);
    bool ReportReading(const std::string& reading);
    void OnLogLine(std::string_view bytes);
    void UsageError(const std::string& reason);

    const CliOptions& m_options;
    std::vector<PageRun> m_runs;
    ConsoleStreams m_console;
    StatusLines m_statusLines;
    std::optional<ProgressLine> m_progressLine;
    const toolkit::TransferProgress* m_reading = nullptr;  // the transfer's own, while it runs
    std::optional<toolkit::TransferProgress> m_lastReading;
    std::vector<protocol::Outcome> m_outcomes;
    bool m_errorBox = false;
    std::string m_firstErrorText;
    bool m_portOpenFailed = false;
    bool m_portHeld = false;
    bool m_usageError = false;
    bool m_skipReadings = false;
    std::string m_recordLoss;
};
