#include "cli/console_frontend.h"

#include <charconv>

#include "app/CMainDlg.h"
#include "app/CSerialPortSelect.h"

namespace {

bool IsLinkFailure(std::string_view line) {
    return line == "Receive error." || line == "Response error." || line == "Data send error.";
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

ConsoleFrontend::ConsoleFrontend(const CliOptions& options, std::ostream& out, std::ostream& err)
    : m_options(options), m_out(out), m_err(err) {}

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
    const int number = ComPortNumber(m_options.port);
    auto* ports = dialog.Item<toolkit::ComboBox>(1000);
    if (ports != nullptr) ports->SetCurSel(number > 0 ? number - 1 : 0);
    dialog.CommandByUser(toolkit::IDOK);
}

void ConsoleFrontend::RunMainWindow(CMainDlg& window) {
    window.m_log->OnAppend([this](std::string_view bytes) { OnLogLine(bytes); });
    if (Prepare(window)) window.CommandByUser(1007);  // Execute
    window.CommandByUser(toolkit::IDCANCEL);
}

bool ConsoleFrontend::Prepare(CMainDlg& window) {
    const int id = window.m_idCombo->FindExact(std::string(1, m_options.id));
    if (id < 0) {
        UsageError(std::string("no such ID: ") + m_options.id);
        return false;
    }
    // The console reaches every command: the lists the window keeps
    // disabled are set as the program would set them.
    window.m_idCombo->SetCurSel(id);
    window.m_setReqCombo->SetCurSel(m_options.req ? 1 : 0);
    window.m_commandCombo->SetCurSel(m_options.command);
    window.OnCommandSelChange();
    CCommandPage& page = window.Page(m_options.command);
    for (const ControlSetting& setting : m_options.settings) {
        if (!Apply(page, setting)) return false;
    }
    return true;
}

bool ConsoleFrontend::Apply(CCommandPage& page, const ControlSetting& setting) {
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
    m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_out << '\n' << std::flush;
    if (IsLinkFailure(bytes)) m_linkFailure = true;
}

int ConsoleFrontend::MessageBox(const toolkit::Dialog*, std::string_view text, std::string_view, unsigned) {
    m_err << text << '\n' << std::flush;
    m_errorBox = true;
    return toolkit::IDOK;
}

int ConsoleFrontend::BrowseForFile(toolkit::FileDialogKind, std::string&) {
    return toolkit::IDCANCEL;  // file names come with --set
}

void ConsoleFrontend::UsageError(const std::string& reason) {
    m_err << "tr-mx8qn-l_cli: " << reason << '\n' << std::flush;
    m_usageError = true;
}

int ConsoleFrontend::ExitStatus() const {
    if (m_errorBox || m_usageError) return 2;
    return m_linkFailure ? 1 : 0;
}
