#pragma once
#include "pages/command_page.h"
#include "res/control_ids.h"

// The debug page: sends the typed text and CR as one line, and nothing else:
// no clearing of the ring, no reply wait, no log line.
class CDbgDialog : public CCommandPage {
public:
    CDbgDialog() : CCommandPage(res::debug_page::kTemplate) {}
    void Execute() override;

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override { dx.Bind(res::debug_page::kCommandEdit, m_commandEdit); }

private:
    toolkit::Edit* m_commandEdit = nullptr;
};
