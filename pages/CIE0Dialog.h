#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The size judgement method of a channel ("IE0"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CIE0Dialog : public CPendingPage {
public:
    CIE0Dialog() : CPendingPage(140) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_channel);
        dx.Bind(1020, m_method);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_method, res::kJudgementEntries);
        return true;
    }

private:
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_method = nullptr;
};
