#pragma once
// The console front end: plays the operator of the window for one command.
// It answers the port choice with the port asked for, and in the main window
// sets the ID, the mode, the command and the page's controls, then presses
// Execute once and closes the window.
#include <ostream>

#include "cli/cli_options.h"
#include "toolkit/frontend.h"

class CMainDlg;
class CCommandPage;

class ConsoleFrontend final : public toolkit::Frontend {
public:
    ConsoleFrontend(const CliOptions& options, std::ostream& out, std::ostream& err);

    int RunModal(toolkit::Dialog& dialog) override;
    int MessageBox(const toolkit::Dialog* owner, std::string_view text, std::string_view caption,
                   unsigned type) override;
    int BrowseForFile(toolkit::FileDialogKind kind, std::string& path) override;
    void PumpMessages() override {}

    // 0 ran to its end, 1 a link failure was logged, 2 an error box or bad usage.
    int ExitStatus() const;

private:
    void RunPortChoice(toolkit::Dialog& dialog);
    void RunMainWindow(CMainDlg& window);
    bool Prepare(CMainDlg& window);
    bool Apply(CCommandPage& page, const ControlSetting& setting);
    void OnLogLine(std::string_view bytes);
    void UsageError(const std::string& reason);

    const CliOptions& m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_linkFailure = false;
    bool m_errorBox = false;
    bool m_usageError = false;
};
