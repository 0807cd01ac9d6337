#pragma once
// The main window over a real pty, without the port choice: the link is
// opened as start-up would open it, and the window is created as its modal
// run would create it.
#include <string>
#include <vector>

#include "app/CMainDlg.h"
#include "app/tr-mx8qn-l_tool.h"
#include "support/link_fixture.h"
#include "support/scripted_peer.h"

struct WindowOnLink {
    WindowOnLink();

    void SelectCommand(int index);
    void SelectId(const std::string& id);
    void SelectReq(bool req);
    void Execute() { window.CommandByUser(1007); }
    // The log pane's lines, without the empty one that the first line end leaves.
    std::vector<std::string> LogLines() const;

    QuickCloseClock clock;
    SessionOnPty<Ctrmx8qnl_toolApp> link;
    CMainDlg window{link.session};
};

// The same with a scripted unit on the far end.
struct WindowOnPty : WindowOnLink {
    ScriptedPeer unit{link.peer};
};
