#pragma once
// What the window adds to the main window beyond its template.
class CMainDlg;

namespace gui {

class ModalWindow;

// The About entry: GTK gives a dialog no system menu, so the entry sits in
// the window's context menu (right click on the window or a page, or the
// menu key) and on Alt+Space, the original platform's system-menu key. The
// entry below it saves a snapshot of the unit's settings.
// While a command runs the menu does not open (the bell rings): an open
// menu would hold the command at its step until it closed.
void AttachAboutMenu(ModalWindow& window, CMainDlg& main);

}  // namespace gui
