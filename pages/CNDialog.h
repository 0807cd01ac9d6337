#pragma once
#include "pages/command_page.h"

// The communication check: the line is "N" and CR alone, whatever the ID
// and Set/Req lists show.
class CNDialog : public CCommandPage {
public:
    CNDialog() : CCommandPage(148) {}
    void Execute() override { RunCycle("N\r"); }
};
