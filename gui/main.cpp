// tr-mx8qn-l_tool: the window. wxWidgets runs no main loop of its own here:
// the program is a chain of modal dialogs (port choice, main window), run by
// the application object as the dialog layer asks.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/timer.h>

#include "app/CMainDlg.h"
#include "app/tr-mx8qn-l_tool.h"
#include "app/window_options.h"
#include "app/window_parts.h"
#include "gui/gtk_tweaks.h"
#include "gui/display_check.h"
#include "gui/main_window_extras.h"
#include "gui/modal_window.h"
#include "gui/options.h"
#include "gui/wx_frontend.h"
#include "platform/termination.h"

namespace {

class ToolApp : public wxApp {
public:
    explicit ToolApp(WindowOptions options) : m_options(options) {}

    bool OnInit() override {
        // Dialogs come and go; no window's end is the program's end.
        SetExitOnFrameDelete(false);
        gui::ApplyCompactStyle();
        // A desktop that ends its session ends the program as SIGTERM does.
        Bind(wxEVT_END_SESSION, [](wxCloseEvent&) { platform::RequestTermination(SIGTERM); });
        m_terminationWatch.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { EndIfAsked(); });
        m_terminationWatch.Start(kTerminationWatchMs);
        return true;
    }

    int OnRun() override {
        gui::WxFrontend frontend;
        frontend.SetWindowHook([this](gui::ModalWindow& window) { AddToMainWindow(window); });
        toolkit::SetFrontend(&frontend);
        int exitCode = 0;
        {
            Ctrmx8qnl_toolApp app;
            m_app = &app;
            exitCode = app.Run();
            m_app = nullptr;
        }
        toolkit::SetFrontend(nullptr);
        return exitCode;
    }

private:
    void AddToMainWindow(gui::ModalWindow& window) const {
        auto* main = dynamic_cast<CMainDlg*>(&window.Model());
        if (main == nullptr) return;
        gui::AttachAboutMenu(window, *main);
        if (m_options.allCommands) UnlockAllCommands(*main);
    }

    // The system asked the program to end. A running command notices it in
    // its next wait and gives up through its usual failure path (a receive
    // file then holds whole pieces only); once no command runs, the port
    // is released and the program ends, whatever window is open.
    void EndIfAsked() {
        const int signalNumber = platform::PendingTermination();
        if (signalNumber == 0 || (m_app != nullptr && m_app->m_executeLock.IsHeld())) return;
        if (m_app != nullptr) m_app->ReleasePort();
        std::fflush(nullptr);
        std::_Exit(platform::TerminationStatus(signalNumber));
    }

    static constexpr int kTerminationWatchMs = 100;
    WindowOptions m_options;
    Ctrmx8qnl_toolApp* m_app = nullptr;
    wxTimer m_terminationWatch;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 0 ? argv[0] : "tr-mx8qn-l_tool";
    std::string error;
    const std::optional<WindowOptions> options =
        ParseWindowOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error.c_str(), gui::Usage(program).c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(gui::Usage(program).c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::fputs(WindowVersion().c_str(), stdout);
        return 0;
    }
    if (const std::optional<std::string> problem = gui::DisplayProblem()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), problem->c_str());
        return 2;
    }
    // Scroll bars that stay on the screen, as the log pane's template asks
    // for both; GTK's overlay bars would hide them until the pointer comes.
    // An operator's own setting wins.
    setenv("GTK_OVERLAY_SCROLLING", "0", 0);
    platform::InstallTerminationHandlers();
    wxApp::SetInstance(new ToolApp(*options));
    // Our own options are read above; wxWidgets and GTK see only the program name.
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    // Should the display still fail GTK (it went away since the check),
    // wxWidgets' complaint goes to standard error: its usual message box
    // would need the display that is missing.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxEntryStart(wxArgc, wxArgv)) {
        delete wxLog::SetActiveTarget(nullptr);
        std::fprintf(stderr, "%s: the window system could not be started on this display\n", program.c_str());
        return 2;
    }
    delete wxLog::SetActiveTarget(nullptr);  // from here on wxWidgets' own boxes
    int exitCode = 2;
    if (wxTheApp->CallOnInit()) {
        exitCode = wxTheApp->OnRun();
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return exitCode;
}
