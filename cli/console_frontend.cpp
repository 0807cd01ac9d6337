/*
 * Answers the application's dialogs from code and sends what they produce to the console streams
 * and the job's listener. RunModal hands a dialog to the port choice or to the main window, where
 * the runs go one after another through Prepare, the Execute press and Record. Log lines, error
 * boxes and progress readings come back through OnLogLine, MessageBox and ShowProgress, which
 * share one progress line redrawn in place on standard error. StatusLines is a listener that
 * writes the same events as text lines to a descriptor.
 */
#include "cli/console_frontend.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "app/CMainDlg.h"
#include "app/CSerialPortSelect.h"
#include "cli/job_records.h"
#include "platform/files.h"
#include "platform/termination.h"
#include "res/control_ids.h"
#include "res/texts.h"

// Keeps only a reference to `options`, so the caller's object has to outlive the front end; the
// runs are moved in.
ConsoleFrontend::ConsoleFrontend(const CliOptions& options, std::vector<PageRun> runs, const ConsoleStreams& console)
    : m_options(options), m_runs(std::move(runs)), m_console(console), m_statusLines(options.statusFd) {
    // The trace shares standard error: its lines and a line redrawn in
    // place would cut each other up.
    const bool wanted = options.progress == ProgressMode::Always ||
                        (options.progress == ProgressMode::Auto && console.errIsTerminal && options.trace == TraceMode::Off);
    // Always gives the line even with a trace on or standard error in a file; Auto gives it only
    // on a terminal without a trace.
    if (wanted) m_progressLine.emplace(console.err);
}

// The dialog's dynamic type picks the answer. A dialog of another type is ended as cancelled,
// since nobody is there to close it.
int ConsoleFrontend::RunModal(toolkit::Dialog& dialog) {
    if (auto* window = dynamic_cast<CMainDlg*>(&dialog)) {
        RunMainWindow(*window);
    } else if (dynamic_cast<CSerialPortSelect*>(&dialog) != nullptr) {
        RunPortChoice(dialog);
    } else {
        dialog.EndDialog(toolkit::IDCANCEL);
    }
    return dialog.Result();
}

void ConsoleFrontend::RunPortChoice(toolkit::Dialog& dialog) {
    // A device path was put in place of the port by the caller; COMn picks entry n-1.
    const int number = ComPortNumber(m_options.Port());
    auto* ports = dialog.Item<toolkit::ComboBox>(res::port_select::kPortList);
    if (ports != nullptr) ports->SetCurSel(number > 0 ? number - 1 : 0);
    dialog.CommandByUser(toolkit::IDOK);
}

void ConsoleFrontend::RunMainWindow(CMainDlg& window) {
    m_portHeld = true;  // the application opens the port before its window
    // The callback holds `this`, so the front end must still exist whenever the window's log
    // grows.
    window.m_log->OnAppend([this](std::string_view bytes) { OnLogLine(bytes); });
    for (const PageRun& run : m_runs) {
        // A run that failed, or a request to end, ends the rest.
        if (ExitStatus() != 0 || platform::PendingTermination() != 0 || !RunPage(window, run)) break;
    }
    // Reached after a break as well: the window is closed the same way whether the runs finished
    // or not.
    window.CommandByUser(toolkit::IDCANCEL);
}

// Page runs and jobs without a window both report here, so the tally and the listener hear of the
// same outcomes.
void ConsoleFrontend::Record(const protocol::Outcome& outcome) {
    m_tally.Record(outcome);
    Listener().OnOutcome(outcome);
}

// Relies on the button press returning only when the command has ended, as the page's last outcome
// is read right after it. True means that Execute was pressed, not that the command succeeded;
// RunMainWindow learns of a failure through ExitStatus.
bool ConsoleFrontend::RunPage(CMainDlg& window, const PageRun& run) {
    if (!Prepare(window, run)) return false;
    window.CommandByUser(res::main_window::kExecuteButton);
    Record(window.Page(run.command).LastOutcome());
    return true;
}

// Readings are dealt with before the reason, so they are still told when the window could not be
// set. After SkipReadings they are neither printed nor held against --strict.
bool ConsoleFrontend::Prepare(CMainDlg& window, const PageRun& run) {
    std::vector<std::string> readings;
    const std::string reason = PrepareWindow(window, m_options.id, run, &readings);
    for (const std::string& reading : readings) {
        if (!m_skipReadings && !ReportReading(reading)) return false;
    }
    if (reason.empty()) return true;
    UsageError(reason);
    return false;
}

bool ConsoleFrontend::ReportReading(const std::string& reading) {
    if (m_options.strict) {
        UsageError(reading + " (--strict)");
        return false;
    }
    m_console.err << "tr-mx8qn-l_cli: " << OneLine(reading) << '\n' << std::flush;
    return true;
}

void ConsoleFrontend::OnLogLine(std::string_view bytes) {
    // On a shared terminal the progress line steps aside for the log line.
    const bool shared = m_progressLine && m_console.outIsTerminal;
    if (shared) m_progressLine->Hide();
    m_console.out << m_console.outPrefix;
    m_console.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_console.out << '\n' << std::flush;
    if (shared) m_progressLine->Restore();
    if (m_console.records == nullptr) return;
    std::string lost = m_console.records->Log(m_console.logPrefix + m_console.outPrefix, bytes);
    // Keeps the first loss only. The line is already on standard output by then; the loss reaches
    // the exit status later, through StatusWithRecords.
    if (m_recordLoss.empty()) m_recordLoss = std::move(lost);
}

void ConsoleFrontend::ShowProgress(const toolkit::TransferProgress* progress) {
    // The transfer's reading lives until after the call that ends it, and
    // by then holds the last bytes moved, which no earlier call showed.
    if (progress != nullptr) m_reading = progress;
    // A closing call with no transfer under way, or a second one in a row, ends here.
    if (m_reading == nullptr) return;
    // A copy, because the pointer is dropped when the transfer ends while LastReading is still
    // asked for afterwards.
    m_lastReading = *m_reading;
    if (m_progressLine) m_progressLine->Show(*m_lastReading);
    Listener().OnProgress(*m_lastReading);
    if (progress != nullptr) return;
    if (m_progressLine) m_progressLine->End();
    m_reading = nullptr;
}

std::string JoinedNumbers(const std::vector<uint32_t>& numbers) {
    std::string text;
    for (const uint32_t number : numbers) {
        if (!text.empty()) text += ' ';
        text += std::to_string(number);
    }
    return text;
}

void StatusLines::OnProgress(const toolkit::TransferProgress& reading) {
    // The longest line takes 85 characters: 9 for "progress ", 20 for each 64-bit number, 10 for
    // each 32-bit one, the flag and five blanks.
    char line[128];
    std::snprintf(line, sizeof line, "progress %llu %llu %u %u %u %d", static_cast<unsigned long long>(reading.done),
                  static_cast<unsigned long long>(reading.total), reading.piece, reading.pieces, reading.elapsedMs,
                  reading.sending ? 1 : 0);
    Write(line);
}

void StatusLines::OnOutcome(const protocol::Outcome& outcome) {
    Write(std::string("outcome ") + protocol::EndingWord(outcome.ending) + " " + std::to_string(outcome.piece) + " " +
          std::to_string(outcome.pieces));
}

void StatusLines::OnVerify(const std::optional<uint64_t>& difference) {
    // The optional is tested, not the number in it: a difference at offset 0 gives "verify differs
    // 0".
    Write(difference ? "verify differs " + std::to_string(*difference) : std::string("verify verified"));
}

void StatusLines::OnRepaired(const std::vector<uint32_t>& pieces) {
    Write("repaired " + JoinedNumbers(pieces));
}

void StatusLines::Write(const std::string& line) const {
    if (m_fd < 0) return;
    const std::string text = line + "\n";
    // A parent that has gone changes nothing here.
    if (platform::WriteToFile(m_fd, text.data(), text.size()) < 0) return;
}

// Ends the progress line first, so the error text starts on a line of its own. The answer is OK
// whatever buttons `type` asks for.
int ConsoleFrontend::MessageBox(const toolkit::Dialog*, std::string_view text, std::string_view, unsigned) {
    if (m_progressLine) m_progressLine->End();
    m_console.err << text << '\n' << std::flush;
    m_tally.ErrorBox(text);
    // The failed opening is known only by its text, so callers have to pass this resource string
    // unchanged.
    if (text == res::kCommPortOpenError) m_portOpenFailed = true;
    return toolkit::IDOK;
}

int ConsoleFrontend::BrowseForFile(toolkit::FileDialogKind, std::string&) {
    return toolkit::IDCANCEL;  // file names come with --set
}

void ConsoleFrontend::UsageError(const std::string& reason) {
    m_console.err << "tr-mx8qn-l_cli: " << OneLine(reason) << '\n' << std::flush;
    m_tally.UsageError();
}
