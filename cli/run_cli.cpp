#include "cli/run_cli.h"

#include "app/catalogue.h"
#include "cli/cli_options.h"
#include "cli/console_reports.h"
#include "cli/flash_job.h"
#include "cli/job_records.h"
#include "cli/parallel_write.h"
#include "cli/page_listing.h"
#include "cli/port_listing.h"
#include "cli/port_wait.h"
#include "cli/snapshot_command.h"
#include "cli/recipe.h"
#include "link/com_ports.h"
#include "platform/termination.h"
#include "res/version.h"

namespace {

// How the command ended, as the exit status says it.
int CommandStatus(const CliOptions& options, const ConsoleFrontend& frontend, const ConsoleStreams& console) {
    if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
        ReportInterruption(signalNumber, options, frontend, console, frontend.PortHeld());
        return platform::TerminationStatus(signalNumber);
    }
    if (frontend.PortOpenFailed()) ReportPortProblem(options, console);
    return frontend.ExitStatus();
}

// A command through the window's pages, as Execute in the window runs it.
int RunOnOnePort(const CliOptions& options, const ConsoleStreams& console) {
    const std::string start = UtcNow();
    LineTrace lineTrace = TraceTo(console.err, options.trace);
    std::optional<ScopedTrace> trace;
    if (options.trace != TraceMode::Off) trace.emplace(lineTrace);
    const PageRun run{options.command, options.req, options.settings};
    ConsoleFrontend frontend(options, {run}, console);
    const std::string lineFailure = RunApplicationOnPort(frontend, options.Port(), console);
    int status = CommandStatus(options, frontend, console);
    status = StatusWithRecords(status, frontend.RecordLoss(), console, frontend.Listener());
    if (console.records == nullptr || !console.records->Reporting()) return status;
    const StepRecord record = CommandRecord(start, options, run, frontend, lineFailure, status);
    return StatusWithRecords(status, console.records->Report(record), console, frontend.Listener());
}

// What can be refused before any wait or opening: the files the run reads
// and writes, its records among them. "" when all is well.
std::string CheckRunInput(const CliOptions& options) {
    if (options.job == Job::None) return CheckCommandInput(options);
    // A snapshot's places, and the snapshots a compare reads.
    if (IsSnapshotJob(options.job)) {
        if (std::string reason = CheckSnapshotFiles(options); !reason.empty()) return reason;
    }
    return CheckJobInput(options);
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunCli(args, ConsoleStreams{out, err});
}

int RunCli(const std::vector<std::string>& args, const ConsoleStreams& console) {
    std::string reason;
    const std::optional<CliOptions> options = ParseCliOptions(args, &reason);
    if (!options) {
        console.err << kProgram << reason << " (see --help)\n";
        return 2;
    }
    if (options->help) {
        console.out << CliUsage();
        return 0;
    }
    if (options->version) {
        console.out << "tr-mx8qn-l_cli " << res::kVersion << '\n';
        return 0;
    }
    if (options->listPorts) {
        ListPorts(console.out, console.err);
        return 0;
    }
    if (options->list) {
        if (options->command >= 0) {
            ListControls(console.out, options->command);
        } else {
            ListCommands(console.out);
        }
        return 0;
    }
    // A recipe is checked whole before any port is looked for.
    std::optional<Recipe> recipe;
    if (options->job == Job::Recipe) {
        recipe = LoadRecipe(*options, &reason, console.err);
        if (!recipe) {
            console.err << kProgram << reason << '\n';
            return 2;
        }
    }
    // Everything the files can tell is refused before any wait: a port
    // that appears later mends none of it.
    if (reason = CheckRunInput(*options); !reason.empty()) {
        console.err << kProgram << OneLine(reason) << '\n';
        return 2;
    }
    // The record files are opened before any wait and any port: a run that
    // cannot keep its records does not start.
    RunRecords records;
    if (reason = records.Open(*options); !reason.empty()) {
        console.err << kProgram << OneLine(reason) << '\n';
        return 2;
    }
    // Each port there, a usb: name standing for one device, before any is opened.
    if (const std::optional<int> status = AwaitPorts(*options, console)) return *status;
    ConsoleStreams recorded = console;
    recorded.records = &records;
    if (recipe) {
        return options->ports.size() > 1 ? RunParallelRecipe(*options, *recipe, recorded) : RunRecipe(*options, *recipe, recorded);
    }
    if (IsSnapshotJob(options->job)) return RunSnapshotJob(*options, recorded);
    if (options->ports.size() > 1) {
        return RunParallelWrite(*options, recorded);
    }
    return options->job != Job::None ? RunFlashJob(*options, recorded) : RunOnOnePort(*options, recorded);
}
