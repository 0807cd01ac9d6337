#include "platform/termination.h"

#include <csignal>
#include <windows.h>

namespace platform {
namespace {

// How long the console's closing, a log-off or a shut-down waits for the
// program to release its port: the system ends the process once the
// handler returns.
constexpr DWORD kCloseGraceMs = 4000;
constexpr DWORD kClosePollMs = 50;

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        RequestTermination(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
        RequestTermination(SIGBREAK);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The handler runs on a thread of its own; the main thread sees the
        // request at its next wait and ends the program, which ends this
        // wait too.
        RequestTermination(SIGTERM);
        for (DWORD waited = 0; waited < kCloseGraceMs; waited += kClosePollMs) ::Sleep(kClosePollMs);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void InstallTerminationHandlers() { ::SetConsoleCtrlHandler(&OnConsoleControl, TRUE); }

std::string TerminationName(int signalNumber) {
    switch (signalNumber) {
    case SIGINT: return "Ctrl+C";
    case SIGBREAK: return "Ctrl+Break";
    case SIGTERM: return "the console's closing";
    default: return "signal " + std::to_string(signalNumber);
    }
}

}  // namespace platform
