#include "cli/runners/run_cli.h"

#include "cli/options/cli_options.h"
#include "cli/options/console_jobs.h"
#include "cli/presenters/console_reports.h"
#include "cli/presenters/job_records.h"
#include "cli/presenters/page_listing.h"
#include "cli/presenters/port_listing.h"
#include "cli/runners/port_wait.h"
#include "link/port_notes.h"
#include "res/version.h"

namespace {

// What the program tells without a job: its help, its version, the ports,
// the commands or a page's controls; nothing when the options ask for a job.
std::optional<int> Inform(const CliOptions& options, const ConsoleStreams& console) {
    if (options.help) {
        console.out << CliUsage();
    } else if (options.version) {
        console.out << "tr-mx8qn-l_cli " << res::kVersion << '\n';
    } else if (options.listPorts) {
        ListPorts(console.out, console.err);
    } else if (options.list && options.command >= 0) {
        ListControls(console.out, options.command);
    } else if (options.list) {
        ListCommands(console.out);
    } else {
        return std::nullopt;
    }
    return 0;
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
    if (const std::optional<int> status = Inform(*options, console)) return *status;
    // A port that works, but not quite as asked, is told once on standard error.
    const ScopedPortNoteSink notes([&console](std::string_view text) {
        console.err << kProgram << OneLine(std::string(text)) << '\n' << std::flush;
    });
    // Everything the files can tell (a recipe: every line of it) is refused
    // before any wait: a port that appears later mends none of it.
    const CheckedJob job = ConsoleJobOf(options->job).check(*options, console.err);
    if (!job.refusal.empty()) {
        console.err << kProgram << OneLine(job.refusal) << '\n';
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
    return job.run(recorded);
}
