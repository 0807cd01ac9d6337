// tr-mx8qn-l_tool: the window. wxWidgets runs no main loop of its own here:
// the program is a chain of modal dialogs (port choice, main window), run by
// the application object as the dialog layer asks.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/log.h>

#include "app/CMainDlg.h"
#include "app/tr-mx8qn-l_tool.h"
#include "gui/gtk_tweaks.h"
#include "gui/display_check.h"
#include "gui/main_window_extras.h"
#include "gui/modal_window.h"
#include "gui/options.h"
#include "gui/wx_frontend.h"

namespace {

class ToolApp : public wxApp {
public:
    explicit ToolApp(gui::Options options) : m_options(options) {}

    bool OnInit() override {
        // Dialogs come and go; no window's end is the program's end.
        SetExitOnFrameDelete(false);
        gui::ApplyCompactStyle();
        return true;
    }

    int OnRun() override {
        gui::WxFrontend frontend;
        frontend.SetWindowHook([this](gui::ModalWindow& window) { AddToMainWindow(window); });
        toolkit::SetFrontend(&frontend);
        int exitCode = 0;
        {
            Ctrmx8qnl_toolApp app;
            exitCode = app.Run();
        }
        toolkit::SetFrontend(nullptr);
        return exitCode;
    }

private:
    void AddToMainWindow(gui::ModalWindow& window) const {
        auto* main = dynamic_cast<CMainDlg*>(&window.Model());
        if (main == nullptr) return;
        gui::AttachAboutMenu(window, *main);
        if (m_options.allCommands) gui::UnlockAllCommands(*main);
    }

    gui::Options m_options;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 0 ? argv[0] : "tr-mx8qn-l_tool";
    std::string error;
    const std::optional<gui::Options> options =
        gui::ParseOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error.c_str(), gui::Usage(program).c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(gui::Usage(program).c_str(), stdout);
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
