#pragma once
// A page whose command carries no arguments in either mode: mode mark, ID,
// space, code, CR. It has no controls of its own. Its code is the command
// table's for its template.
#include "pages/command_page.h"
#include "res/commands.h"

class CNoArgumentPage : public CCommandPage {
public:
    explicit CNoArgumentPage(int templateId) : CCommandPage(templateId) { SetCode(res::CodeOfTemplate(templateId)); }
    void Execute() override;
};
