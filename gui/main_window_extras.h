#pragma once
// What the window adds to the main window beyond its template.
class CMainDlg;
class wxDialog;

namespace gui {

// --all-commands: enables the command list, the Set/Req list and Clear, and
// the flash page's read-back file (edit, label and browse button), so that
// every command and mode can be reached. Goes through the models, as the
// program itself would.
void UnlockAllCommands(CMainDlg& main);

// The About entry: GTK gives a dialog no system menu, so the entry sits in
// the window's context menu (right click on the window or a page, or the
// menu key) and on Alt+Space, the original platform's system-menu key.
void AttachAboutMenu(wxDialog& window, CMainDlg& main);

}  // namespace gui
