#include "jobs/page_settings.h"

#include <charconv>

#include "app/CMainDlg.h"

namespace {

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

std::string Where(const ControlSetting& setting) { return "control " + std::to_string(setting.control); }

// Sets the control as the operator would; "" or the reason it cannot be.
std::string SetControl(CCommandPage& page, const ControlSetting& setting) {
    toolkit::Control* control = page.GetDlgItem(setting.control);
    if (auto* combo = dynamic_cast<toolkit::ComboBox*>(control)) {
        const int index = EntryIndex(*combo, setting.value);
        if (index < 0) return Where(setting) + " has no entry " + setting.value;
        combo->SetCurSel(index);
        return {};
    }
    if (auto* edit = dynamic_cast<toolkit::Edit*>(control)) {
        // As typing would; a disabled edit is set as the program would.
        if (!edit->IsEnabled()) {
            edit->SetWindowText(setting.value);
        } else if (!edit->TypeByUser(setting.value)) {
            return Where(setting) + " takes digits only: " + setting.value;
        }
        return {};
    }
    if (auto* upDown = dynamic_cast<toolkit::UpDown*>(control)) {
        int position = 0;
        const std::string& v = setting.value;
        const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), position);
        if (ec != std::errc() || ptr != v.data() + v.size()) return Where(setting) + " takes a whole number: " + v;
        upDown->StepByUser(position - upDown->GetPos32());
        return {};
    }
    return Where(setting) + " is not a list, an edit or an up-down control of this page";
}

// What the page makes of the value just set, when that is not the value.
std::optional<std::string> ReadingOf(CCommandPage& page, const ControlSetting& setting) {
    toolkit::Control* control = page.GetDlgItem(setting.control);
    if (auto* upDown = dynamic_cast<toolkit::UpDown*>(control)) {
        const std::string position = std::to_string(upDown->GetPos32());
        if (position == setting.value) return std::nullopt;
        return position;
    }
    if (const auto* edit = dynamic_cast<toolkit::Edit*>(control)) {
        std::optional<std::string> reading = page.ReadsOtherwise(setting.control);
        // An edit with a text limit takes only the characters that fit.
        if (!reading && edit->GetWindowText() != setting.value) reading = "'" + edit->GetWindowText() + "'";
        return reading;
    }
    return std::nullopt;
}

}  // namespace

std::string PrepareWindow(CMainDlg& window, char id, const PageRun& run, std::vector<std::string>* readings) {
    const int idIndex = window.m_idCombo->FindExact(std::string(1, id));
    if (idIndex < 0) return std::string("no such ID: ") + id;
    // The console reaches every command: the lists the window keeps
    // disabled are set as the program would set them.
    window.m_idCombo->SetCurSel(idIndex);
    window.m_setReqCombo->SetCurSel(run.req ? 1 : 0);
    window.m_commandCombo->SetCurSel(run.command);
    window.OnCommandSelChange();
    CCommandPage& page = window.Page(run.command);
    for (const ControlSetting& setting : run.settings) {
        if (std::string reason = SetControl(page, setting); !reason.empty()) return reason;
        if (const std::optional<std::string> reading = ReadingOf(page, setting)) {
            readings->push_back(Where(setting) + ": '" + setting.value + "' reads as " + *reading);
        }
    }
    return {};
}
