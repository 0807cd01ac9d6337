/*
 * Runs one command through the application's pages on one port and makes the exit status from its
 * result. The HeadlessFrontend is built on the PageJob, which reports to the ConsolePresenter.
 * After the run a pending signal, or else the job's result, gives the status, and lost records are
 * then counted into it.
 */
#include "cli/runners/page_command.h"

#include "cli/presenters/console_reports.h"
#include "cli/presenters/job_records.h"
#include "jobs/page_job.h"
#include "platform/termination.h"

namespace {

// How the command ended, as the exit status says it.
int CommandStatus(const CliOptions& options, const PageJobResult& result, const ConsoleStreams& console) {
    // Asked first, so a signal's status wins even over a port that failed to open, which then goes
    // unreported.
    if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
        ReportInterruption(signalNumber, options, result, console, result.portHeld);
        return platform::TerminationStatus(signalNumber);
    }
    if (result.portOpenFailed) ReportPortProblem(options, console);
    return result.ExitStatus();
}

}  // namespace

int RunCommandJob(const CliOptions& options, const ConsoleStreams& console) {
    const std::string start = UtcNow();
    LineTrace lineTrace = TraceTo(console.err, options.trace);
    // Declared after lineTrace, so it is destroyed before the trace it refers to.
    std::optional<ScopedTrace> trace;
    if (options.trace != TraceMode::Off) trace.emplace(lineTrace);
    const PageRun run{options.command, options.req, options.settings};
    ConsolePresenter presenter(options, console);
    PageJob job({.id = options.id, .strict = options.strict, .sayReadings = true}, presenter);
    HeadlessFrontend window(job, options.Port(), {run});
    const std::string lineFailure = RunApplicationOnPort(window, options.Port(), console);
    int status = CommandStatus(options, job.Result(), console);
    status = StatusWithRecords(status, presenter.RecordLoss(), console, presenter.Listener());
    if (console.records == nullptr || !console.records->Reporting()) return status;
    // Built once the presenter's loss is in the status, so the record tells of it; a loss in
    // filing the record itself reaches just the exit status.
    const StepRecord record = CommandRecord(start, options, run, job.Result(), presenter.RecordLoss(), lineFailure, status);
    return StatusWithRecords(status, console.records->Report(record), console, presenter.Listener());
}
