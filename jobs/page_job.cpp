/*
 * Sets up a page, presses Execute and records the page's last outcome, one run after another. What
 * the window raises meanwhile comes back through the headless front end, which hands error boxes
 * and progress to the job; log lines go straight to the listener by a callback on the window's
 * log. A whole job starts from RunModal on the main window, while a recipe's step calls Run on a
 * window already up.
 */
#include "jobs/page_job.h"

#include "app/CMainDlg.h"
#include "app/CSerialPortSelect.h"
#include "link/com_ports.h"
#include "platform/termination.h"
#include "res/control_ids.h"
#include "res/texts.h"

void PageJob::RunAll(CMainDlg& window, const std::vector<PageRun>& runs) {
    OnPortHeld();  // the application opens the port before its window
    const LogLinesTo lines(window, m_listener);
    for (const PageRun& run : runs) {
        // A run that failed, or a request to end, ends the rest.
        if (m_result.ExitStatus() != 0 || platform::PendingTermination() != 0 || !Run(window, run)) break;
    }
    // Reached after a break too, so the window closes however the runs ended; the log callback is
    // still in place for what closing writes.
    window.CommandByUser(toolkit::IDCANCEL);
}

bool PageJob::Run(CMainDlg& window, const PageRun& run) {
    if (!Prepare(window, run)) return false;
    window.CommandByUser(res::main_window::kExecuteButton);
    Record(window.Page(run.command).LastOutcome());
    return true;
}

void PageJob::Record(const protocol::Outcome& outcome) {
    m_result.tally.Record(outcome);
    m_listener.OnOutcome(outcome);
}

bool PageJob::Prepare(CMainDlg& window, const PageRun& run) {
    std::vector<std::string> readings;
    const std::string reason = PrepareWindow(window, m_values.id, run, &readings);
    for (const std::string& reading : readings) {
        // This skip comes before the strict test, so with sayReadings off a reading refuses
        // nothing.
        if (!m_values.sayReadings) continue;
        if (m_values.strict) {
            Refuse(reading + " (--strict)");
            return false;
        }
        m_listener.OnNote(reading);
    }
    if (reason.empty()) return true;
    Refuse(reason);
    return false;
}

void PageJob::Refuse(const std::string& reason) {
    m_result.tally.UsageError();
    m_listener.OnProblem(ProblemKind::Refusal, reason);
}

void PageJob::OnErrorBox(std::string_view text) {
    m_result.tally.ErrorBox(text);
    // The box brings only its text, so a failed port open is told from other errors by that text.
    if (text == res::kCommPortOpenError) m_result.portOpenFailed = true;
    m_listener.OnProblem(ProblemKind::ErrorBox, text);
}

void PageJob::OnProgress(const toolkit::TransferProgress* progress) {
    // The transfer's reading lives until after the call that ends it, and
    // by then holds the last bytes moved, which no earlier call showed.
    if (progress != nullptr) m_reading = progress;
    // An end with no transfer under way stops here, so OnTransferEnded comes once for each
    // transfer.
    if (m_reading == nullptr) return;
    m_result.lastReading = *m_reading;
    m_listener.OnProgress(*m_result.lastReading);
    if (progress != nullptr) return;
    m_listener.OnTransferEnded();
    m_reading = nullptr;
}

LogLinesTo::LogLinesTo(CMainDlg& window, JobListener& listener) : m_window(window) {
    window.m_log->OnAppend([&listener](std::string_view bytes) { listener.OnLogLine(bytes); });
}

// The callback holds a reference to the listener, so it is cleared here; one set before this
// object is not put back.
LogLinesTo::~LogLinesTo() { m_window.m_log->OnAppend({}); }

int HeadlessFrontend::RunModal(toolkit::Dialog& dialog) {
    if (auto* window = dynamic_cast<CMainDlg*>(&dialog)) {
        m_job.RunAll(*window, m_runs);
    } else if (dynamic_cast<CSerialPortSelect*>(&dialog) != nullptr) {
        ChoosePort(dialog);
    } else {
        dialog.EndDialog(toolkit::IDCANCEL);
    }
    return dialog.Result();
}

void HeadlessFrontend::ChoosePort(toolkit::Dialog& dialog) const {
    // A device path was put in place of the port by the caller; COMn picks entry n-1.
    const int number = ComPortNumberOf(m_port);
    auto* ports = dialog.Item<toolkit::ComboBox>(res::port_select::kPortList);
    // COM3 picks index 2; without a COM number the first entry is taken.
    if (ports != nullptr) ports->SetCurSel(number > 0 ? number - 1 : 0);
    dialog.CommandByUser(toolkit::IDOK);
}

int HeadlessFrontend::MessageBox(const toolkit::Dialog*, std::string_view text, std::string_view, unsigned) {
    m_job.OnErrorBox(text);
    return toolkit::IDOK;
}

int HeadlessFrontend::BrowseForFile(toolkit::FileDialogKind, std::string&) {
    return toolkit::IDCANCEL;  // file names come with the settings
}

PageJobResult RunPageStep(CMainDlg& window, const PageRun& run, const PageJob::Values& values, JobListener& listener) {
    PageJob job(values, listener);
    HeadlessFrontend headless(job);
    toolkit::Frontend* previous = toolkit::SetThreadFrontend(&headless);
    {
        const LogLinesTo lines(window, listener);
        job.Run(window, run);
    }
    // The front end is a local of this function, so the thread must get its previous one back
    // before the return.
    toolkit::SetThreadFrontend(previous);
    return job.Result();
}
