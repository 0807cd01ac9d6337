#pragma once
// What the window adds to the main window beyond its template.
class CMainDlg;

namespace win32 {

class DialogWindow;

// The About entry of the system menu: a separator and the entry (string
// 101, command 16) appended to the window's system menu; choosing it opens
// the About box. While a command runs the system menu does not open (the
// bell sounds): an open menu would hold the command at its step until it
// closed. Below it, "Save unit snapshot..." (command 32) saves a snapshot
// of the unit's settings.
void AttachAboutItem(DialogWindow& window, CMainDlg& main);

}  // namespace win32
