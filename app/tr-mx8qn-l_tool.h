#pragma once
// The application object: asks for the port, opens it, runs the main window
// and closes the port when the window has gone. It owns the serial link (the
// port, the receive ring with its lock, and the link operations the pages
// call) and the execute lock.
#include <memory>
#include <string>

#include "app/execute_lock.h"
#include "link/serial_link.h"
#include "link/serial_port.h"
#include "toolkit/app.h"

class Ctrmx8qnl_toolApp : public toolkit::WinApp, public SerialLink {
public:
    Ctrmx8qnl_toolApp() = default;
    ~Ctrmx8qnl_toolApp() override;

    bool InitInstance() override;
    // The program is ending outside its usual way (the system asked it to):
    // the port is closed and released now, whatever window is open.
    void ReleasePort() { ClosePort(); }

    ExecuteLock m_executeLock;
    // A device path that stands for the chosen port (the console front end
    // names devices directly); empty: COMn as chosen.
    std::string m_devicePath;

private:
    bool OpenPort(int portNumber);
    void ClosePort();

    std::unique_ptr<SerialPort> m_ownedPort;
};
