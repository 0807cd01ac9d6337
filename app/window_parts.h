#pragma once
// What a front end needs to know about the program's windows beyond their
// templates: the pages a window hosts, and the switch that makes every
// command reachable.
#include <vector>

#include "toolkit/dialog.h"

class CMainDlg;

// The child dialogs `dialog` hosts, in the order they were created (the
// main window's command pages); none for any other window.
std::vector<toolkit::Dialog*> HostedPages(toolkit::Dialog& dialog);

// Enables the command list, the Set/Req list and Clear, and the flash
// page's read-back file (edit, label and browse button), so that every
// command and mode can be run. Goes through the models, as the program
// itself would.
void UnlockAllCommands(CMainDlg& main);
