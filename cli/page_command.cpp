/*
 * Runs one command through its page on a single port and turns the outcome into an exit status,
 * passed through StatusWithRecords after the log and again after a report.
 */
#include "cli/page_command.h"

#include "cli/console_reports.h"
#include "cli/job_records.h"
#include "platform/termination.h"

namespace {

// How the command ended, as the exit status says it.
int CommandStatus(const CliOptions& options, const ConsoleFrontend& frontend, const ConsoleStreams& console) {
    // A pending signal is asked about first, so its status wins over a failed opening and over the
    // frontend's own.
    if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
        ReportInterruption(signalNumber, options, frontend, console, frontend.PortHeld());
        return platform::TerminationStatus(signalNumber);
    }
    if (frontend.PortOpenFailed()) ReportPortProblem(options, console);
    return frontend.ExitStatus();
}

}  // namespace

int RunCommandJob(const CliOptions& options, const ConsoleStreams& console) {
    const std::string start = UtcNow();
    LineTrace lineTrace = TraceTo(console.err, options.trace);
    std::optional<ScopedTrace> trace;
    // Declared after lineTrace and so destroyed before it; the trace stays in force until the
    // function returns.
    if (options.trace != TraceMode::Off) trace.emplace(lineTrace);
    const PageRun run{options.command, options.req, options.settings};
    ConsoleFrontend frontend(options, {run}, console);
    const std::string lineFailure = RunApplicationOnPort(frontend, options.Port(), console);
    int status = CommandStatus(options, frontend, console);
    status = StatusWithRecords(status, frontend.RecordLoss(), console, frontend.Listener());
    // Without a wanted report no record is built, and the status already settled stands.
    if (console.records == nullptr || !console.records->Reporting()) return status;
    const StepRecord record = CommandRecord(start, options, run, frontend, lineFailure, status);
    return StatusWithRecords(status, console.records->Report(record), console, frontend.Listener());
}
