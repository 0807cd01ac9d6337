/*
 * Saves what a unit answers to a file, or compares a saved file with another one or with the unit
 * itself, by driving the application's own dialogs with no person at them. RunSnapshotJob picks
 * the path. Each path that needs the unit goes through RunInWindow, which hands a SnapshotFrontend
 * to the application. The application calls back into that frontend, which picks the port, sets
 * the ID and runs the given job inside the main window. Result and error flags stay in the
 * frontend and are read once the application has returned. The two check functions give a refusal
 * as text, with an empty string for no objection.
 */
#include "cli/runners/snapshot_command.h"

#include <algorithm>
#include <optional>

#include "app/CMainDlg.h"
#include "app/CSerialPortSelect.h"
#include "cli/presenters/console_reports.h"
#include "jobs/job_listener.h"
#include "jobs/snapshot_job.h"
#include "platform/termination.h"
#include "res/control_ids.h"
#include "res/texts.h"

namespace {

// Presents what a snapshot's run says: its log lines on standard output,
// or nothing (a compare shows only the differences).
class SnapshotPresenter final : public JobListener {
public:
    SnapshotPresenter(const ConsoleStreams& console, bool showLog) : m_console(console), m_showLog(showLog) {}

    void OnLogLine(std::string_view bytes) override {
        if (!m_showLog) return;
        m_console.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        m_console.out << '\n' << std::flush;
    }

private:
    // Held by reference, as in the frontend below: the streams must outlive the presenter.
    const ConsoleStreams& m_console;
    bool m_showLog;
};

// Plays the operator for a snapshot: the port asked for in the port choice,
// the ID in the main window, then the snapshot through the window's pages.
class SnapshotFrontend final : public toolkit::Frontend {
public:
    using Job = std::function<snapshot::RunResult(CMainDlg&)>;

    SnapshotFrontend(const CliOptions& options, const ConsoleStreams& console, Job job)
        : m_options(options), m_console(console), m_job(std::move(job)) {}

    // Answers each dialog at once in place of an operator. The type decides: the main window runs
    // the job, the port choice gets its entry and OK, and any other dialog is cancelled so that
    // the run can't hang on it.
    int RunModal(toolkit::Dialog& dialog) override {
        if (auto* window = dynamic_cast<CMainDlg*>(&dialog)) {
            RunMainWindow(*window);
        } else if (dynamic_cast<CSerialPortSelect*>(&dialog) != nullptr) {
            // A device path was put in place of the port by the caller; COMn picks entry n-1.
            const int number = ComPortNumber(m_options.Port());
            if (auto* ports = dialog.Item<toolkit::ComboBox>(res::port_select::kPortList)) {
                ports->SetCurSel(number > 0 ? number - 1 : 0);
            }
            dialog.CommandByUser(toolkit::IDOK);
        } else {
            dialog.EndDialog(toolkit::IDCANCEL);
        }
        return dialog.Result();
    }
    // Any box counts as an error, whatever its text or icon: RunInWindow then drops even a result
    // the job did return. The port failure is told apart by its exact text, so the box must be
    // raised with the same resource string.
    int MessageBox(const toolkit::Dialog*, std::string_view text, std::string_view, unsigned) override {
        m_console.err << text << '\n' << std::flush;
        if (text == res::kCommPortOpenError) m_portOpenFailed = true;
        m_errorBox = true;
        return toolkit::IDOK;
    }
    int BrowseForFile(toolkit::FileDialogKind, std::string&) override { return toolkit::IDCANCEL; }
    void PumpMessages() override {}

    // Empty until the main window came up and its ID was found; a port that fails to open leaves
    // it so.
    const std::optional<snapshot::RunResult>& Result() const { return m_result; }
    bool PortOpenFailed() const { return m_portOpenFailed; }
    bool ErrorBox() const { return m_errorBox; }

private:
    // The job runs to its end inside this call, while the window is up.
    void RunMainWindow(CMainDlg& window) {
        const int id = window.m_idCombo->FindExact(std::string(1, m_options.id));
        if (id < 0) {
            m_console.err << kProgram << "no such ID: " << OneLine(std::string(1, m_options.id)) << '\n';
            m_errorBox = true;
        } else {
            window.m_idCombo->SetCurSel(id);
            m_result = m_job(window);
        }
        // Reached with and without a job run: the cancel is what asks the window to close, so a
        // path that skipped it would leave the dialog without its answer.
        window.CommandByUser(toolkit::IDCANCEL);
    }

    const CliOptions& m_options;
    const ConsoleStreams& m_console;
    Job m_job;
    std::optional<snapshot::RunResult> m_result;
    bool m_portOpenFailed = false;
    bool m_errorBox = false;
};

// A run of `job` in the window on the options' port: the result, or the
// exit status when it did not come to one (with the reason said).
struct WindowRun {
    std::optional<snapshot::RunResult> result;
    // Counts when there is no result. With a result it is 0, and the callers work out their own
    // exit status from what the run brought.
    int status = 2;
};

// The order of the checks decides what is reported: a pending signal first, even over a finished
// result, then a port that did not open, then an error box or no result, and last how the run
// ended. unitFailureStatus is the exit status for a unit that was lost or silent; other broken
// runs give 2.
WindowRun RunInWindow(const CliOptions& options, const ConsoleStreams& console, int unitFailureStatus,
                      SnapshotFrontend::Job job) {
    SnapshotFrontend frontend(options, console, std::move(job));
    RunApplicationOnPort(frontend, options.Port(), console);
    if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
        console.err << kProgram << "interrupted: no snapshot taken\n";
        return {std::nullopt, platform::TerminationStatus(signalNumber)};
    }
    if (frontend.PortOpenFailed()) ReportPortProblem(options, console);
    if (!frontend.Result() || frontend.ErrorBox()) return {std::nullopt, 2};
    const snapshot::RunResult& result = *frontend.Result();
    // Whole does not mean that each request was answered: RunSnapshot still looks for an ending
    // other than Complete.
    if (result.Whole()) return {result, 0};
    console.err << kProgram << OneLine(result.problem) << '\n';
    const bool unitFailed = result.ending == snapshot::RunEnding::LineGone || result.ending == snapshot::RunEnding::Silent;
    return {std::nullopt, unitFailed ? unitFailureStatus : 2};
}

// Returns 0 for a complete snapshot, 1 when requests went without a whole reply or the unit
// failed, 2 when the file, the port or the window stood in the way, and the signal's status after
// an interruption.
int RunSnapshot(const CliOptions& options, const ConsoleStreams& console) {
    // Checked and made before the port is opened: nothing goes out for a
    // file that cannot be saved.
    snapshot::SnapshotFiles files(options.file, options.withBlocks, options.force);
    if (!files.Problem().empty()) {
        console.err << kProgram << OneLine(files.Problem()) << '\n';
        return 2;
    }
    SnapshotPresenter presenter(console, true);
    // The captured references hold because the job is called before RunInWindow returns.
    const WindowRun run = RunInWindow(options, console, 1, [&files, &presenter](CMainDlg& window) {
        return snapshot::SaveSnapshot(window, files, presenter);
    });
    if (!run.result) return run.status;
    if (run.result->ending == snapshot::RunEnding::Complete) return 0;
    const auto& records = run.result->snapshot.records;
    const auto failed = std::count_if(records.begin(), records.end(), [](const auto& r) { return !r.complete; });
    console.err << kProgram << failed << " of " << records.size()
                << " requests got no whole reply; the snapshot records them as logged\n";
    return 1;
}

// A value as the comparison shows it: the fields side by side.
std::string Shown(const std::optional<std::string>& value) {
    // A request that one side does not have, as opposed to one with an empty value.
    if (!value) return "(none)";
    std::string text = *value;
    // The search goes on from the replaced spot, which holds no tab any more, so the loop ends:
    // "a<TAB>b<TAB>c" becomes "a | b | c".
    for (size_t tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t', tab)) text.replace(tab, 1, " | ");
    return text;
}

void PrintDifferences(const snapshot::Comparison& comparison, const std::string& nameA, const std::string& nameB,
                      std::ostream& out) {
    const std::vector<snapshot::Difference>& differences = comparison.differences;
    const size_t requests = comparison.requests;
    if (differences.empty()) {
        out << "no difference (" << requests << " requests)\n";
        return;
    }
    // Widths are measured on the same escaped and joined texts that the rows print, headings
    // included. A row with a longer text than was measured would make the unsigned subtraction
    // below wrap round to a huge padding.
    size_t requestWidth = std::string("request").size();
    size_t aWidth = nameA.size();
    for (const auto& d : differences) {
        requestWidth = std::max(requestWidth, snapshot::Escape(d.request).size());
        aWidth = std::max(aWidth, Shown(d.a).size());
    }
    const auto row = [&](const std::string& request, const std::string& a, const std::string& b) {
        // Two blanks part the columns at their widest: with a width of 7, the request "AB" is
        // followed by 7 - 2 + 2 = 7 blanks. The last column needs no padding.
        out << request << std::string(requestWidth - request.size() + 2, ' ') << a << std::string(aWidth - a.size() + 2, ' ')
            << b << '\n';
    };
    row("request", nameA, nameB);
    for (const auto& d : differences) row(snapshot::Escape(d.request), Shown(d.a), Shown(d.b));
    out << differences.size() << " of " << requests << " requests differ\n";
}

// Returns 0 for no difference and 1 for at least one, so whatever keeps the comparison from being
// made has to be told with another status: 2, or the signal's.
int RunCompare(const CliOptions& options, const ConsoleStreams& console) {
    std::string reason;
    const std::optional<snapshot::Snapshot> a = snapshot::LoadSnapshot(options.file, &reason);
    if (!a) {
        console.err << kProgram << OneLine(reason) << '\n';
        return 2;
    }
    snapshot::Comparison comparison;
    std::string nameB = options.otherFile;
    if (!options.otherFile.empty()) {
        const std::optional<snapshot::Snapshot> b = snapshot::LoadSnapshot(options.otherFile, &reason);
        if (!b) {
            console.err << kProgram << OneLine(reason) << '\n';
            return 2;
        }
        comparison = snapshot::CompareSnapshots(*a, *b);
    } else {
        // The unit as it is now, asked the same way: its ID as A's unless named.
        CliOptions live = options;
        // Without an ID on the command line the snapshot's own is used, provided it is exactly one
        // character; otherwise the ID already in the options stands.
        if (!options.idGiven && a->header.id.size() == 1) live.id = a->header.id[0];
        SnapshotPresenter presenter(console, false);
        // Passes 2 for a failed unit, since 1 would read as "differences found". The comparison
        // leaves through the captured variable and is used only after the run is known to have a
        // result.
        const WindowRun run = RunInWindow(live, console, 2, [&](CMainDlg& window) {
            const snapshot::UnitComparison compared = snapshot::CompareWithUnit(window, *a, presenter);
            comparison = compared.comparison;
            return compared.run;
        });
        if (!run.result) return run.status;
        nameB = "unit on " + options.Port();
    }
    PrintDifferences(comparison, OneLine(options.file), OneLine(nameB), console.out);
    return comparison.differences.empty() ? 0 : 1;
}

}  // namespace

// Judges the options alone and opens no file. The first conflict found is the one returned, so the
// order sets which message a command line with several mistakes gets.
std::string CheckSnapshotJob(const CliOptions& o) {
    const bool snapshot = o.job == Job::Snapshot;
    const std::string name = snapshot ? "snapshot" : "compare";
    if (o.file.empty()) return snapshot ? "snapshot needs a FILE" : "compare needs a snapshot A";
    if (o.command >= 0 || o.req || !o.settings.empty()) return name + " does not go with --command, --req or --set";
    if (!o.address.empty() || o.size != 0 || o.verify || o.fromPiece != 0 || o.resume) {
        return "--address, --size, --verify, --from-piece and --resume belong to flash-write and flash-read";
    }
    if (!o.reportPath.empty() || !o.logPath.empty()) return "--report and --log belong to flash-write and flash-read";
    if (!o.tags.empty()) return "--tag goes into the records of --report: not with " + name;
    if (o.retriesGiven || o.stallLimitGiven) return "--retries and --stall-limit belong to flash-write, flash-read and run";
    if (o.ports.size() > 1) return name + " takes one --port";
    if (!snapshot && (o.force || o.withBlocks)) return "--force and --with-blocks belong to snapshot";
    // Equal emptiness means that both or neither were given, and both cases are refused: B without
    // a port compares false with true and passes, B with a port compares false with false and is
    // refused.
    if (!snapshot && o.otherFile.empty() == o.ports.empty()) return "compare takes a snapshot B or --port PORT (one of them)";
    if (snapshot && o.ports.empty()) return "--port is required";
    return {};
}

// For a compare the files are loaded just to see that they can be, and then dropped. RunCompare
// loads them again and handles a failure itself, so a file that changed in between is still
// refused there. An empty path is skipped, as B is when the unit takes its place.
std::string CheckSnapshotFiles(const CliOptions& options) {
    if (options.job == Job::Snapshot) return snapshot::CheckSaveTarget(options.file, options.withBlocks, options.force);
    std::string reason;
    for (const std::string& path : {options.file, options.otherFile}) {
        if (!path.empty() && !snapshot::LoadSnapshot(path, &reason)) return reason;
    }
    return {};
}

int RunSnapshotJob(const CliOptions& options, const ConsoleStreams& console) {
    return options.job == Job::Snapshot ? RunSnapshot(options, console) : RunCompare(options, console);
}
