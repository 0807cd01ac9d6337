#pragma once
#include "pages/command_page.h"

// The debug page: sends the typed text and CR as one line, and nothing else:
// no clearing of the ring, no reply wait, no log line.
class CDbgDialog : public CCommandPage {
public:
    CDbgDialog() : CCommandPage(131) {}
    void Execute() override;

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override { dx.Bind(1010, m_commandEdit); }

private:
    toolkit::Edit* m_commandEdit = nullptr;
};
