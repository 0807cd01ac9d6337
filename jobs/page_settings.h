#pragma once
// The main window set up as the operator would before Execute: the unit's
// ID, Set or Req, the command, and each control of the command's page as
// a setting names it. The command's job does it before each Execute, and a
// recipe's check does it on a window of its own with no port, to check
// every line before anything is sent.
#include <optional>
#include <string>
#include <vector>

class CMainDlg;
class CCommandPage;

// A control of the command's page and the value to give it, as the operator
// would: a list's entry by its text ("#k": entry k), an edit's text, an
// up-down control's position.
struct ControlSetting {
    int control = 0;
    std::string value;
};

// One press of Execute: the command, its mode and the controls set before.
struct PageRun {
    int command = -1;
    bool req = false;
    std::vector<ControlSetting> settings;
};

// Sets the window for `run` under unit `id`. "" when every setting took;
// else the reason, and the settings after it are not made. Each value the
// page reads as something else ("control 3: '10zz' reads as 10") is added
// to `readings`.
std::string PrepareWindow(CMainDlg& window, char id, const PageRun& run, std::vector<std::string>* readings);
