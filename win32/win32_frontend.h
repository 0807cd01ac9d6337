#pragma once
// The toolkit's front end on Win32: modal dialogs built from the templates,
// MessageBoxW, the system's open and save dialogs and a message pump of
// PeekMessage, TranslateMessage and DispatchMessage.
#include <string>
#include <vector>

#include "toolkit/frontend.h"
#include "win32/dialog_window.h"

namespace win32 {

class Win32Frontend final : public toolkit::Frontend {
public:
    // Runs for each modal window once its controls are bound, before it
    // shows (the program's own additions to its main window).
    void SetWindowHook(DialogWindow::InitHook hook) { m_hook = std::move(hook); }

    // While a command pumps messages, no window of its own opens: RunModal
    // and BrowseForFile refuse (Cancel) with the bell. Message boxes still
    // show, as they carry what the operator has to know.
    int RunModal(toolkit::Dialog& dialog) override;
    int MessageBox(const toolkit::Dialog* owner, std::string_view text, std::string_view caption,
                   unsigned type) override;
    int BrowseForFile(toolkit::FileDialogKind kind, std::string& path) override;
    void PumpMessages() override;
    void KeepAlive() override;
    // In the title of the outermost window (the main window while a command runs).
    void ShowProgress(const toolkit::TransferProgress* progress) override;
    // The same place for a run of many commands.
    void ShowStep(std::string_view text) override;

    // True while the pump dispatches: whatever the operator does then
    // reaches the window in the middle of a running command.
    bool Pumping() const { return m_pumpDepth > 0; }

private:
    // " - `text`" behind the outermost window's title.
    void ShowInTitle(const std::string& text);
    // The window that shows `owner` (itself or as a page); the topmost
    // running window when `owner` is null or not shown; null when none runs.
    HWND OwnerWindow(const toolkit::Dialog* owner) const;
    bool RefuseWhilePumping() const;
    void DispatchWaiting();

    std::vector<DialogWindow*> m_running;  // innermost last
    int m_pumpDepth = 0;
    std::wstring m_plainTitle;  // the title without progress, while progress shows
    DialogWindow::InitHook m_hook;
};

}  // namespace win32
