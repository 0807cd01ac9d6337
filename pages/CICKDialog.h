#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The unit's clock mode and output method ("ICK"); no channel. Req carries
// no field at all.
class CICKDialog : public CLinePage {
public:
    CICKDialog() : CLinePage(139, "ICK", kLine) {}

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
    static constexpr LineField kLine[] = {
        {" ", 1020, Writes::IndexPlus1, SentIn::SetOnly, " "},  // clock mode, "1" for the master clock
        {"", 1021, Writes::IndexPlus1, SentIn::SetOnly},        // output method
    };
    toolkit::ComboBox* m_clockMode = nullptr;
    toolkit::ComboBox* m_output = nullptr;
};
