#pragma once
// The application object of the dialog layer: one per process, reachable
// from every dialog; it runs its initialisation and the program ends when
// that returns.
#include "toolkit/dialog.h"

namespace toolkit {

class WinApp {
public:
    WinApp();
    virtual ~WinApp();
    WinApp(const WinApp&) = delete;
    WinApp& operator=(const WinApp&) = delete;

    // Runs the program; false (the only result of a dialog application)
    // ends it once the toolkit has cleaned up.
    virtual bool InitInstance() { return false; }
    // InitInstance, then the exit code of the process.
    int Run();

    Dialog* m_pMainWnd = nullptr;  // the main window while it runs

private:
    WinApp* m_previous;
};

// The application object (the most recently constructed one still alive).
WinApp* CurrentApp();

}  // namespace toolkit
