#pragma once
// The toolkit's front end on wxWidgets: modal windows built from the
// templates, message boxes, the file pickers and the message pump.
#include <chrono>
#include <functional>
#include <vector>

#include <wx/window.h>

#include "toolkit/frontend.h"

namespace gui {

class ModalWindow;

class WxFrontend final : public toolkit::Frontend {
public:
    // Runs for each modal window once its widgets are bound, before it is
    // shown (the program's own additions to its main window).
    using WindowHook = std::function<void(ModalWindow& window)>;
    void SetWindowHook(WindowHook hook) { m_hook = std::move(hook); }

    // While a command pumps messages (Pumping), no window of its own opens:
    // RunModal and BrowseForFile refuse (Cancel) with the bell. Message boxes
    // still show, as they carry what the operator has to know.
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
    // True while PumpMessages dispatches: whatever the operator does then
    // reaches the window in the middle of a running command.
    bool Pumping() const { return m_pumpDepth > 0; }

    // The window that shows `owner` (itself or as a page); the topmost
    // running window when `owner` is null or not shown; null when none runs.
    wxWindow* OwnerWindow(const toolkit::Dialog* owner) const;

private:
    bool RefuseWhilePumping() const;
    // " - `text`" behind the outermost window's title, and the title back.
    void ShowInTitle(const std::string& text);
    void RestoreTitle();

    std::vector<ModalWindow*> m_running;  // innermost last
    int m_pumpDepth = 0;
    wxString m_plainTitle;  // the title without progress, while progress shows
    // The longest time between two rounds of event handling while a
    // transfer showed its progress, for the debug channel.
    void NoteEventRound();
    std::chrono::steady_clock::time_point m_lastRound;
    std::chrono::milliseconds m_longestGap{0};
    WindowHook m_hook;
};

}  // namespace gui
