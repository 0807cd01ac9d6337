#pragma once
// The console front end's presentation: what a job tells, on the console's
// streams. The operating of the window is the page job's (jobs/page_job.h).
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/options/cli_options.h"
#include "cli/presenters/progress_line.h"
#include "jobs/job_listener.h"
#include "jobs/job_record.h"
#include "jobs/page_job.h"
#include "protocol/log_sink.h"
#include "protocol/outcome.h"
#include "toolkit/frontend.h"

class RunRecords;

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
    // A unit of a station: its slot, number and serial, for its records.
    const StationPlace* station = nullptr;
};

// What a job tells, as the console shows it: each log line on standard
// output as the command wrote it (behind the step's prefix) and into --log,
// the transfer's progress line, error boxes on standard error as the
// window's text, the job's own problems and notes as one line each; the
// progress and outcomes go on to the run's listener (else --status-fd).
class ConsolePresenter final : public JobListener {
public:
    ConsolePresenter(const CliOptions& options, const ConsoleStreams& console);

    void OnLogLine(std::string_view bytes) override;
    void OnProgress(const toolkit::TransferProgress& reading) override;
    void OnTransferEnded() override;
    void OnProblem(ProblemKind kind, std::string_view text) override;
    void OnNote(std::string_view text) override;
    void OnOutcome(const protocol::Outcome& outcome) override { Listener().OnOutcome(outcome); }

    // Who hears the job's progress and outcomes: the run's listener, else
    // the status descriptor.
    JobListener& Listener() { return m_console.listener != nullptr ? *m_console.listener : m_statusLines; }
    // Why the first log line that --log lost was lost; "" when none was.
    const std::string& RecordLoss() const { return m_recordLoss; }

private:
    ConsoleStreams m_console;
    StatusLines m_statusLines;
    std::optional<ProgressLine> m_progressLine;
    std::string m_recordLoss;
};

// The window's toolkit front end for a job that runs on the console: the
// command through the pages (the runs it is given), or the flash job,
// which tells its log lines, outcomes and error boxes through it too.
class ConsoleFrontend final : public toolkit::Frontend, public LogSink {
public:
    ConsoleFrontend(const CliOptions& options, std::vector<PageRun> runs, const ConsoleStreams& console);

    int RunModal(toolkit::Dialog& dialog) override { return m_headless.RunModal(dialog); }
    int MessageBox(const toolkit::Dialog* owner, std::string_view text, std::string_view caption,
                   unsigned type) override {
        return m_headless.MessageBox(owner, text, caption, type);
    }
    int BrowseForFile(toolkit::FileDialogKind kind, std::string& path) override { return m_headless.BrowseForFile(kind, path); }
    void PumpMessages() override {}
    void ShowProgress(const toolkit::TransferProgress* progress) override { m_headless.ShowProgress(progress); }

    // From the runs' outcomes, as PageJobResult::ExitStatus.
    int ExitStatus() const { return m_job.Result().ExitStatus(); }
    // Notes how a command ended (a job that runs without the window
    // reports its own) and tells the status descriptor.
    void Record(const protocol::Outcome& outcome) { m_job.Record(outcome); }
    // A log line: to standard output as the command wrote it.
    void AppendLog(std::string_view bytes) override { m_presenter.OnLogLine(bytes); }
    bool PortOpenFailed() const { return m_job.Result().portOpenFailed; }
    // The main window ran, so the port was open.
    bool PortHeld() const { return m_job.Result().portHeld; }
    const PageJobResult& Result() const { return m_job.Result(); }
    JobListener& Listener() { return m_presenter.Listener(); }
    const std::string& RecordLoss() const { return m_presenter.RecordLoss(); }

private:
    ConsolePresenter m_presenter;
    PageJob m_job;
    HeadlessFrontend m_headless;
};
