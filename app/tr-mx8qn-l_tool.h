#pragma once
// The application object: asks for the port, opens it, runs the main window
// and closes the port when the window has gone. It is the window's unit
// session (the port, the receive ring with its lock, the link operations and
// the execute lock), which it hands to the main window; the pages reach the
// link through that, never through the application object.
#include <string>

#include "app/unit_session.h"
#include "toolkit/app.h"

class Ctrmx8qnl_toolApp : public toolkit::WinApp, public UnitSession {
public:
    Ctrmx8qnl_toolApp() = default;
    ~Ctrmx8qnl_toolApp() override;

    bool InitInstance() override;
    // The program is ending outside its usual way (the system asked it to):
    // the port is closed and released now, whatever window is open.
    void ReleasePort() { Close(); }

    // The port the console names instead of the one chosen: COMn, any the
    // system has (the port choice lists COM1 to COM16 only), or a device path.
    void UsePort(const std::string& port);

    // A device path that stands for the chosen port (the console front end
    // names devices directly); empty: COMn as chosen.
    std::string m_devicePath;
    // COMn that stands for the chosen port; 0: as chosen.
    int m_portNumber = 0;
};
