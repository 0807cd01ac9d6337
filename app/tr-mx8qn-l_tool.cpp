#include "app/tr-mx8qn-l_tool.h"

#include "app/CMainDlg.h"
#include "app/CSerialPortSelect.h"
#include "res/texts.h"

Ctrmx8qnl_toolApp::~Ctrmx8qnl_toolApp() { ClosePort(); }

bool Ctrmx8qnl_toolApp::InitInstance() {
    // The common controls, the toolkit and its registry key need no set-up
    // here: the dialog layer is ready once the front end is, and nothing is
    // ever kept between runs.
    m_executeLock.Leave();

    CSerialPortSelect portSelect;
    if (portSelect.DoModal() != toolkit::IDOK) return false;  // nothing opened, nothing shown
    if (!OpenPort(portSelect.m_selectedPort)) {
        toolkit::CurrentFrontend().MessageBox(nullptr, res::kCommPortOpenError, toolkit::kAppTitle,
                                              toolkit::MB_OK | toolkit::MB_ICONERROR);
        return false;
    }
    {
        CMainDlg mainWindow;
        m_pMainWnd = &mainWindow;
        mainWindow.DoModal();
        ClosePort();  // at least a second: the monitor thread ends first
        m_pMainWnd = nullptr;
    }
    return false;
}

bool Ctrmx8qnl_toolApp::OpenPort(int portNumber) {
    m_ownedPort = std::make_unique<SerialPort>();
    SerialPort& port = *m_ownedPort;
    port.m_portNumber = portNumber;
    port.m_devicePath = m_devicePath;
    port.m_baudRate = 19200;
    port.m_parity = 0;
    port.m_stopBits = 0;
    port.m_flowControl = 0;
    port.m_userData = static_cast<SerialLink*>(this);
    port.m_callback = &SerialLink::OnSerialReceive;
    AttachPort(&port);  // a line failure of an earlier port is forgotten
    if (port.Open() == 1) return true;
    m_port = nullptr;
    m_ownedPort.reset();
    return false;
}

void Ctrmx8qnl_toolApp::ClosePort() {
    if (!m_ownedPort) return;
    m_ownedPort->Close();  // its result changes nothing: the program ends either way
    m_port = nullptr;
    m_ownedPort.reset();
}
