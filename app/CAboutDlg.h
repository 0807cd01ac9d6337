#pragma once
// The About box: the program's name and version, closed with OK.
#include "res/control_ids.h"
#include "toolkit/dialog.h"

class CAboutDlg : public toolkit::Dialog {
public:
    CAboutDlg() : toolkit::Dialog(res::about_box::kTemplate) {}
};
