#pragma once
// The main window's "Save unit snapshot..." entry, as both windows present
// the snapshot job: the save picker asks for the file (and before it takes
// an existing one), the requests are counted in the title while they run,
// and a box says what went wrong. Nothing while a command runs.
class CMainDlg;

namespace toolkit {
class Frontend;
}

void SaveSnapshotFromWindow(CMainDlg& window, toolkit::Frontend& frontend);
