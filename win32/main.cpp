// tr-mx8qn-l_tool on Windows: the window. The program is a chain of modal
// dialogs (port choice, main window) that the application object runs as
// the dialog layer asks; there is no message loop of the program's own.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/CMainDlg.h"
#include "app/tr-mx8qn-l_tool.h"
#include "app/window_options.h"
#include "app/window_parts.h"
#include "platform/termination.h"
#include "win32/main_window_extras.h"
#include "win32/options.h"
#include "platform/text.h"
#include "win32/win32_frontend.h"

namespace {

// How often the program looks whether the system asked it to end.
constexpr UINT kTerminationWatchMs = 100;

Ctrmx8qnl_toolApp* g_app = nullptr;

std::vector<std::string> Arguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; wide != nullptr && i < count; ++i) arguments.push_back(platform::WideToUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

// The program's file name as it was started, without its folder.
std::string ProgramName(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return std::string(toolkit::kAppTitle);
    const std::string& path = arguments.front();
    return path.substr(path.find_last_of("\\/") + 1);
}

// A window program has no console of its own: the text goes to standard
// output where the caller gave one (a pipe, a file), else to the console
// it was started from, else into a box.
void Tell(const std::string& text, bool error) {
    const HANDLE given = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (given != nullptr && given != INVALID_HANDLE_VALUE &&
        WriteFile(given, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE) {
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS) != FALSE) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        const std::wstring wide = platform::Utf8ToWide(text);
        const bool shown = console != INVALID_HANDLE_VALUE &&
                           WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != FALSE;
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        FreeConsole();
        if (shown) return;
    }
    MessageBoxW(nullptr, platform::Utf8ToWide(text).c_str(), platform::Utf8ToWide(toolkit::kAppTitle).c_str(),
                error ? UINT{toolkit::MB_ICONERROR} : UINT{MB_ICONINFORMATION});
}

// The system asked the program to end. A running command notices it in its
// next wait and gives up through its usual failure path (a receive file
// then holds whole pieces only); once no command runs, the port is
// released and the program ends, whatever window is open.
void EndIfAsked() {
    const int signalNumber = platform::PendingTermination();
    if (signalNumber == 0 || (g_app != nullptr && g_app->m_executeLock.IsHeld())) return;
    if (g_app != nullptr) g_app->ReleasePort();
    std::fflush(nullptr);
    std::_Exit(platform::TerminationStatus(signalNumber));
}

void CALLBACK OnTerminationWatch(HWND, UINT, UINT_PTR, DWORD) { EndIfAsked(); }

// The program's additions to its main window: the About entry, the
// unlocked commands, and the end of the desktop's session, which ends the
// program as a request to end does.
void AddToMainWindow(win32::DialogWindow& window, const WindowOptions& options) {
    auto* main = dynamic_cast<CMainDlg*>(&window.Model());
    if (main == nullptr) return;
    win32::AttachAboutItem(window, *main);
    if (options.allCommands) UnlockAllCommands(*main);
    window.AddMessageFilter([](UINT message, WPARAM wParam, LPARAM, INT_PTR&) {
        if (message != WM_ENDSESSION || wParam == FALSE) return false;
        platform::RequestTermination(SIGTERM);
        EndIfAsked();
        return true;
    });
}

int RunWindow(const WindowOptions& options) {
    // The up-down controls of the pages are common controls.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);
    platform::InstallTerminationHandlers();
    const UINT_PTR watch = SetTimer(nullptr, 0, kTerminationWatchMs, &OnTerminationWatch);

    win32::Win32Frontend frontend;
    frontend.SetWindowHook([&options](win32::DialogWindow& window) { AddToMainWindow(window, options); });
    toolkit::SetFrontend(&frontend);
    int exitCode = 0;
    {
        Ctrmx8qnl_toolApp app;
        g_app = &app;
        exitCode = app.Run();
        g_app = nullptr;
    }
    toolkit::SetFrontend(nullptr);
    KillTimer(nullptr, watch);
    return exitCode;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::vector<std::string> arguments = Arguments();
    const std::string program = ProgramName(arguments);
    if (!arguments.empty()) arguments.erase(arguments.begin());
    std::string error;
    const std::optional<WindowOptions> options = ParseWindowOptions(arguments, error);
    if (!options) {
        Tell(program + ": " + error + "\n" + win32::Usage(program), true);
        return 2;
    }
    if (options->help) {
        Tell(win32::Usage(program), false);
        return 0;
    }
    if (options->version) {
        Tell(WindowVersion(), false);
        return 0;
    }
    return RunWindow(*options);
}
