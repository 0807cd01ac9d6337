/*
 * Appends entries to a window's system menu and installs one message filter that answers them. The
 * filter runs before the dialog's own handling, and returning true keeps a command from the
 * system's default action. Attach only once the window's handle exists; the filter holds window
 * and main by reference, so both must outlive it.
 */
#include "win32/main_window_extras.h"

#include "app/CMainDlg.h"
#include "jobs/window_snapshot.h"
#include "platform/text.h"
#include "toolkit/frontend.h"
#include "win32/dialog_window.h"

namespace win32 {
namespace {

// A system command's number is in its upper twelve bits; the lowest four
// are the system's own.
constexpr WPARAM kSystemCommandMask = 0xFFF0;

bool OpensSystemMenu(WPARAM command) {
    // A mouse click can arrive as 0xF093; the mask leaves 0xF090, which is SC_MOUSEMENU.
    const WPARAM which = command & kSystemCommandMask;
    return which == SC_KEYMENU || which == SC_MOUSEMENU;
}

}  // namespace

void AttachAboutItem(DialogWindow& window, CMainDlg& main) {
    const std::string_view text = main.AboutMenuText();
    const HMENU menu = GetSystemMenu(window.Handle(), FALSE);
    // Without an About text the filter is not installed either, so no snapshot entry appears.
    if (text.empty() || menu == nullptr) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, CMainDlg::kAboutCommand, platform::Utf8ToWide(text).c_str());
    const std::string_view snapshot = main.SnapshotMenuText();
    if (!snapshot.empty()) {
        AppendMenuW(menu, MF_STRING, CMainDlg::kSnapshotCommand, platform::Utf8ToWide(snapshot).c_str());
    }
    window.AddMessageFilter([&window, &main](UINT message, WPARAM wParam, LPARAM, INT_PTR&) {
        if (message != WM_SYSCOMMAND) return false;
        if (OpensSystemMenu(wParam) && window.CommandRunning()) {
            MessageBeep(0xFFFFFFFFu);
            return true;
        }
        if ((wParam & kSystemCommandMask) == CMainDlg::kSnapshotCommand) {
            SaveSnapshotFromWindow(main, toolkit::CurrentFrontend());
            return true;
        }
        if ((wParam & kSystemCommandMask) != CMainDlg::kAboutCommand) return false;  // the system's own
        main.OnSysCommand(static_cast<unsigned>(wParam));
        return true;
    });
}

}  // namespace win32
