#include "app/tr-mx8qn-l_tool.h"

#include "app/CMainDlg.h"
#include "app/CSerialPortSelect.h"
#include "res/texts.h"

Ctrmx8qnl_toolApp::~Ctrmx8qnl_toolApp() { Close(); }

bool Ctrmx8qnl_toolApp::InitInstance() {
    // The common controls, the toolkit and its registry key need no set-up
    // here: the dialog layer is ready once the front end is, and nothing is
    // ever kept between runs.
    m_executeLock.Leave();

    CSerialPortSelect portSelect;
    if (portSelect.DoModal() != toolkit::IDOK) return false;  // nothing opened, nothing shown
    if (!Open(portSelect.m_selectedPort, m_devicePath)) {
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
