#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The clock mode and output method ("ICK"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CICKDialog : public CPendingPage {
public:
    CICKDialog() : CPendingPage(139) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1020, m_clockMode);
        dx.Bind(1021, m_output);
    }
    bool OnInitDialog() override {
        FillList(m_clockMode, res::kClockModeEntries);
        FillList(m_output, res::kOutputMethodEntries);
        return true;
    }

private:
    toolkit::ComboBox* m_clockMode = nullptr;
    toolkit::ComboBox* m_output = nullptr;
};
