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

namespace {

int StatusOf(const protocol::Outcome& outcome) {
    switch (outcome.ending) {
        case protocol::Ending::Complete: return 0;
        case protocol::Ending::Refused:
        case protocol::Ending::LineFailure: return 1;
        case protocol::Ending::NotStarted:
        case protocol::Ending::FileError: return 2;
    }
    return 2;
}

// "#k" names entry k of a list, any other text the entry with that text.
int EntryIndex(const toolkit::ComboBox& combo, const std::string& value) {
    if (value.size() > 1 && value[0] == '#') {
        int index = -1;
        const auto [ptr, ec] = std::from_chars(value.data() + 1, value.data() + value.size(), index);
        if (ec == std::errc() && ptr == value.data() + value.size() && index < combo.GetCount()) return index;
        return -1;
    }
    return combo.FindExact(value);
}

}  // namespace

ConsoleFrontend::ConsoleFrontend(const CliOptions& options, std::vector<PageRun> runs, const ConsoleStreams& console)
    : m_options(options), m_runs(std::move(runs)), m_console(console), m_statusLines(options.statusFd) {
    // The trace shares standard error: its lines and a line redrawn in
    // place would cut each other up.
    const bool wanted = options.progress == ProgressMode::Always ||
                        (options.progress == ProgressMode::Auto && console.errIsTerminal && options.trace == TraceMode::Off);
    if (wanted) m_progressLine.emplace(console.err);
}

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
    window.m_log->OnAppend([this](std::string_view bytes) { OnLogLine(bytes); });
    for (const PageRun& run : m_runs) {
        // A run that failed, or a request to end, ends the rest.
        if (ExitStatus() != 0 || platform::PendingTermination() != 0 || !Prepare(window, run)) break;
        window.CommandByUser(res::main_window::kExecuteButton);
        Record(window.Page(run.command).LastOutcome());
    }
    window.CommandByUser(toolkit::IDCANCEL);
}

void ConsoleFrontend::Record(const protocol::Outcome& outcome) {
    m_outcomes.push_back(outcome);
    Listener().OnOutcome(outcome);
}

bool ConsoleFrontend::Prepare(CMainDlg& window, const PageRun& run) {
    const int id = window.m_idCombo->FindExact(std::string(1, m_options.id));
    if (id < 0) {
        UsageError(std::string("no such ID: ") + m_options.id);
        return false;
    }
    // The console reaches every command: the lists the window keeps
    // disabled are set as the program would set them.
    window.m_idCombo->SetCurSel(id);
    window.m_setReqCombo->SetCurSel(run.req ? 1 : 0);
    window.m_commandCombo->SetCurSel(run.command);
    window.OnCommandSelChange();
    CCommandPage& page = window.Page(run.command);
    for (const ControlSetting& setting : run.settings) {
        if (!Apply(page, setting)) return false;
    }
    return true;
}

bool ConsoleFrontend::Apply(CCommandPage& page, const ControlSetting& setting) {
    if (!SetControl(page, setting)) return false;
    const std::string where = "control " + std::to_string(setting.control);
    toolkit::Control* control = page.GetDlgItem(setting.control);
    if (auto* upDown = dynamic_cast<toolkit::UpDown*>(control)) {
        const int position = upDown->GetPos32();
        const bool same = std::to_string(position) == setting.value;
        return ReportReading(where, setting.value, same ? std::nullopt : std::optional<std::string>(std::to_string(position)));
    }
    if (const auto* edit = dynamic_cast<toolkit::Edit*>(control)) {
        std::optional<std::string> reading = page.ReadsOtherwise(setting.control);
        // An edit with a text limit takes only the characters that fit.
        if (!reading && edit->GetWindowText() != setting.value) reading = "'" + edit->GetWindowText() + "'";
        return ReportReading(where, setting.value, reading);
    }
    return true;
}

bool ConsoleFrontend::ReportReading(const std::string& where, const std::string& value,
                                    const std::optional<std::string>& reading) {
    if (!reading) return true;
    const std::string text = where + ": '" + value + "' reads as " + *reading;
    if (m_options.strict) {
        UsageError(text + " (--strict)");
        return false;
    }
    m_console.err << "tr-mx8qn-l_cli: " << OneLine(text) << '\n' << std::flush;
    return true;
}

bool ConsoleFrontend::SetControl(CCommandPage& page, const ControlSetting& setting) {
    const std::string where = "control " + std::to_string(setting.control);
    toolkit::Control* control = page.GetDlgItem(setting.control);
    if (auto* combo = dynamic_cast<toolkit::ComboBox*>(control)) {
        const int index = EntryIndex(*combo, setting.value);
        if (index < 0) {
            UsageError(where + " has no entry " + setting.value);
            return false;
        }
        combo->SetCurSel(index);
        return true;
    }
    if (auto* edit = dynamic_cast<toolkit::Edit*>(control)) {
        // As typing would; a disabled edit is set as the program would.
        if (!edit->IsEnabled()) {
            edit->SetWindowText(setting.value);
        } else if (!edit->TypeByUser(setting.value)) {
            UsageError(where + " takes digits only: " + setting.value);
            return false;
        }
        return true;
    }
    if (auto* upDown = dynamic_cast<toolkit::UpDown*>(control)) {
        int position = 0;
        const std::string& v = setting.value;
        const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), position);
        if (ec != std::errc() || ptr != v.data() + v.size()) {
            UsageError(where + " takes a whole number: " + v);
            return false;
        }
        upDown->StepByUser(position - upDown->GetPos32());
        return true;
    }
    UsageError(where + " is not a list, an edit or an up-down control of this page");
    return false;
}

void ConsoleFrontend::OnLogLine(std::string_view bytes) {
    // On a shared terminal the progress line steps aside for the log line.
    const bool shared = m_progressLine && m_console.outIsTerminal;
    if (shared) m_progressLine->Hide();
    m_console.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_console.out << '\n' << std::flush;
    if (shared) m_progressLine->Restore();
    if (m_console.records != nullptr) m_console.records->Log(m_console.logPrefix, bytes);
}

void ConsoleFrontend::ShowProgress(const toolkit::TransferProgress* progress) {
    // The transfer's reading lives until after the call that ends it, and
    // by then holds the last bytes moved, which no earlier call showed.
    if (progress != nullptr) m_reading = progress;
    if (m_reading == nullptr) return;
    m_lastReading = *m_reading;
    if (m_progressLine) m_progressLine->Show(*m_lastReading);
    Listener().OnProgress(*m_lastReading);
    if (progress != nullptr) return;
    if (m_progressLine) m_progressLine->End();
    m_reading = nullptr;
}

void StatusLines::OnProgress(const toolkit::TransferProgress& reading) {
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
    Write(difference ? "verify differs " + std::to_string(*difference) : std::string("verify verified"));
}

void StatusLines::OnRepaired(const std::vector<uint32_t>& pieces) {
    std::string line = "repaired";
    for (const uint32_t piece : pieces) line += " " + std::to_string(piece);
    Write(line);
}

void StatusLines::Write(const std::string& line) const {
    if (m_fd < 0) return;
    const std::string text = line + "\n";
    // A parent that has gone changes nothing here.
    if (platform::WriteToFile(m_fd, text.data(), text.size()) < 0) return;
}

int ConsoleFrontend::MessageBox(const toolkit::Dialog*, std::string_view text, std::string_view, unsigned) {
    if (m_progressLine) m_progressLine->End();
    m_console.err << text << '\n' << std::flush;
    if (!m_errorBox) m_firstErrorText = text;
    m_errorBox = true;
    if (text == res::kCommPortOpenError) m_portOpenFailed = true;
    return toolkit::IDOK;
}

int ConsoleFrontend::BrowseForFile(toolkit::FileDialogKind, std::string&) {
    return toolkit::IDCANCEL;  // file names come with --set
}

void ConsoleFrontend::UsageError(const std::string& reason) {
    m_console.err << "tr-mx8qn-l_cli: " << OneLine(reason) << '\n' << std::flush;
    m_usageError = true;
}

const protocol::Outcome* ConsoleFrontend::FirstFailure() const {
    const auto failed = std::find_if(m_outcomes.begin(), m_outcomes.end(), [](const auto& o) { return !o.Complete(); });
    return failed == m_outcomes.end() ? nullptr : &*failed;
}

int ConsoleFrontend::ExitStatus() const {
    int status = m_errorBox || m_usageError ? 2 : 0;
    for (const protocol::Outcome& outcome : m_outcomes) status = std::max(status, StatusOf(outcome));
    return status;
}
