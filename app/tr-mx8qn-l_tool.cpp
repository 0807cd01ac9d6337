#include "app/tr-mx8qn-l_tool.h"

#include "app/CMainDlg.h"
#include "app/CSerialPortSelect.h"
#include "link/com_ports.h"
#include "res/texts.h"

Ctrmx8qnl_toolApp::~Ctrmx8qnl_toolApp() { Close(); }

void Ctrmx8qnl_toolApp::UsePort(const std::string& port) {
    m_portNumber = ComPortNumberOf(port);
    m_devicePath = m_portNumber > 0 ? std::string() : port;
}

bool Ctrmx8qnl_toolApp::InitInstance() {
    // The common controls, the toolkit and its registry key need no set-up
    // here: the dialog layer is ready once the front end is, and nothing is
    // ever kept between runs.
    m_executeLock.Leave();

    CSerialPortSelect portSelect;
    if (portSelect.DoModal() != toolkit::IDOK) return false;  // nothing opened, nothing shown
    if (Open(m_portNumber > 0 ? m_portNumber : portSelect.m_selectedPort, m_devicePath) != kPortOk) {
        toolkit::CurrentFrontend().MessageBox(nullptr, res::kCommPortOpenError, toolkit::kAppTitle,
                                              toolkit::MB_OK | toolkit::MB_ICONERROR);
        return false;
    }
    {
        CMainDlg mainWindow(*this);
        m_pMainWnd = &mainWindow;
        mainWindow.DoModal();
        Close();  // the monitor thread ends first
        m_pMainWnd = nullptr;
    }
    return false;
}
