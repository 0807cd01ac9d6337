#pragma once
// The command pages over a real pty without the main window or the
// application: a dialog of the tests' own hosts them as the main window
// does. It is built from the main window's template, so that the ID and
// Set/Req lists and the log pane are the window's controls with the
// window's entries and line format; as in the window, each command has its
// page object, made for it (with its code where its class serves several),
// given the link, then created; a page's outcome is reset before each
// Execute. What is the window's alone (its execute lock, keeping the
// desktop served while a command waits, the log's length limit) is not
// here: tests/app tests it.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pages/command_host.h"
#include "pages/command_page.h"
#include "res/commands.h"
#include "support/link_fixture.h"
#include "support/scripted_peer.h"
#include "toolkit/dialog.h"

// The lines of a log pane, without the empty one that the first line end leaves.
std::vector<std::string> LogPaneLines(const toolkit::LogPane& log);

class PageHost final : public toolkit::Dialog, public CommandHost {
public:
    // Pages run their commands on `link`.
    explicit PageHost(SerialLink& link);
    ~PageHost() override;

    CCommandPage& Page(int index) const { return *m_pages.at(static_cast<size_t>(index)); }
    // Shows only the page of command `index`: the one Execute runs.
    void ShowPage(int index);
    int VisiblePage() const;  // -1 when none is shown
    void Execute();
    void OnClear() { m_log->Clear(); }

    // CommandHost
    std::string SelectedIdText() const override { return m_idCombo->SelectedText(); }
    int SetReqIndex() const override { return m_setReqCombo->GetCurSel(); }
    void AppendLog(std::string_view text) override { m_log->AppendLog(text); }

    toolkit::ComboBox* m_idCombo = nullptr;
    toolkit::ComboBox* m_setReqCombo = nullptr;
    toolkit::LogPane* m_log = nullptr;

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override;
    bool OnInitDialog() override;

private:
    void CreatePages();

    SerialLink& m_link;
    std::array<std::unique_ptr<CCommandPage>, res::kCommandCount> m_pages;
};

// The pages on the near end of a pty, with the names of the window's
// fixture (support/window_fixture.h), so that a test reads the same on
// either.
struct PageOnLink {
    PageOnLink();

    void SelectCommand(int index) { window.ShowPage(index); }
    void SelectId(const std::string& id);
    void SelectReq(bool req);
    void Execute() { window.Execute(); }
    std::vector<std::string> LogLines() const { return LogPaneLines(*window.m_log); }

    QuickCloseClock clock;
    LinkOnPty link;
    PageHost window{link.session};  // the window of the pages, not the main window
};

// The same with a scripted unit on the far end.
struct PageOnPty : PageOnLink {
    ScriptedPeer unit{link.peer};
};
