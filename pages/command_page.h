#pragma once
// The base of every command page: a child dialog of the main window that
// builds and runs one command when the main window calls Execute.
#include <string>
#include <string_view>

#include "protocol/command_cycle.h"
#include "protocol/command_host.h"
#include "toolkit/dialog.h"

class SerialLink;

class CCommandPage : public toolkit::Dialog {
public:
    explicit CCommandPage(int templateId);
    // Runs the page's command; called by the main window under the execute lock.
    virtual void Execute() = 0;

    // The code of a page whose class serves several commands, stored by the
    // main window right after it created the page.
    void SetCode(std::string_view code) { m_code = code; }
    const std::string& Code() const { return m_code; }

protected:
    // The window that hosts the page (its parent), or nullptr before Create.
    CommandHost* Host() const;
    protocol::Addressing ReadAddressing() const;
    void AppendLog(std::string_view text) const;
    // The ordinary cycle with this line.
    void RunCycle(std::string_view line) const;

    SerialLink* m_app;  // the application's link, taken when the page is constructed
    std::string m_code;
};

// Fills `combo` with `entries` in order and selects the first.
template <class Entries>
void FillList(toolkit::ComboBox* combo, const Entries& entries) {
    if (combo == nullptr) return;
    for (std::string_view entry : entries) combo->AddString(entry);
    combo->SetCurSel(0);
}
