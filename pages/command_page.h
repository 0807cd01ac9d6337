#pragma once
// The base of every command page: a child dialog of the main window that
// builds and runs one command when the main window calls Execute.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/command_cycle.h"
#include "protocol/command_host.h"
#include "protocol/outcome.h"
#include "toolkit/dialog.h"

class SerialLink;

class CCommandPage : public toolkit::Dialog {
public:
    explicit CCommandPage(int templateId);
    // Runs the page's command; called by the main window under the execute lock.
    virtual void Execute() = 0;

    // How the last Execute ended. The main window marks it "not started"
    // before each Execute; the page sets it wherever the command ends, so
    // a way out that forgets to is never taken for a success.
    const protocol::Outcome& LastOutcome() const { return m_outcome; }
    void ResetOutcome() { m_outcome = {}; }

    // What the page makes of the text of its edit `control` when that is
    // not the text as it stands (a number read up to a stray character, a
    // value kept or clamped into its range), in the form the page sends it;
    // nothing when the page takes the text as it is, or reads no number
    // from it.
    virtual std::optional<std::string> ReadsOtherwise(int control);

    // What the page's line carries between the separator after the ID and
    // the CR, in Set or Req, with its controls as they stand: the code and
    // the arguments. The debug page, whose line is typed, gives "".
    virtual std::string CodeAndArguments(bool set) const;

    // The lists whose selections the page's Req line carries, in the order
    // the line carries them: what tells one Req of the page from another.
    virtual std::vector<int> ReqKeyLists() const { return {}; }

    // The unit's link the page's commands run on, given by the main window
    // right after it created the page.
    void AttachLink(SerialLink* link) { m_link = link; }

    // The code of a page whose class serves several commands, stored right
    // after the page object is made (pages/page_factory).
    void SetCode(std::string_view code) { m_code = code; }
    const std::string& Code() const { return m_code; }
    // The code of the page's command: the stored one, or else the command
    // table's code for the page's template.
    std::string_view CommandCode() const;

protected:
    // The window that hosts the page (its parent), or nullptr before Create.
    CommandHost* Host() const;
    protocol::Addressing ReadAddressing() const;
    void AppendLog(std::string_view text) const;
    // The ordinary cycle with this line; its outcome is the page's.
    void RunCycle(std::string_view line);
    void SetOutcome(const protocol::Outcome& outcome) { m_outcome = outcome; }
    void SetOutcome(protocol::Ending ending) { m_outcome = protocol::EndedWith(ending); }

    SerialLink* m_link = nullptr;  // the unit's, as the main window gave it
    std::string m_code;

private:
    protocol::Outcome m_outcome;
};

// Fills `combo` with `entries` in order and selects the first.
template <class Entries>
void FillList(toolkit::ComboBox* combo, const Entries& entries) {
    if (combo == nullptr) return;
    for (std::string_view entry : entries) combo->AddString(entry);
    combo->SetCurSel(0);
}
