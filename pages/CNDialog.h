#pragma once
#include "pages/command_page.h"
#include "res/control_ids.h"

// The communication check: the line is the code and CR alone, whatever the
// ID and Set/Req lists show.
class CNDialog : public CCommandPage {
public:
    CNDialog() : CCommandPage(res::no_argument::kLinkCheckTemplate) {}
    void Execute() override { RunCycle(std::string(CommandCode()) + "\r"); }
};
