#pragma once
// A page whose command carries no arguments in either mode: mode mark, ID,
// space, code, CR. It has no controls of its own.
#include "pages/command_page.h"

class CNoArgumentPage : public CCommandPage {
public:
    CNoArgumentPage(int templateId, std::string_view code) : CCommandPage(templateId) { SetCode(code); }
    void Execute() override;
};
