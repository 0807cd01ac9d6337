#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The unit's clock mode and output method; no channel. Req carries
// no field at all.
class CICKDialog : public CLinePage {
public:
    CICKDialog() : CLinePage(res::clock_switch::kTemplate, kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(res::clock_switch::kClockModeList, m_clockMode);
        dx.Bind(res::clock_switch::kOutputMethodList, m_output);
    }
    bool OnInitDialog() override {
        FillList(m_clockMode, res::kClockModeEntries);
        FillList(m_output, res::kOutputMethodEntries);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {" ", res::clock_switch::kClockModeList, Writes::IndexPlus1, SentIn::SetOnly, " "},  // "1": the master clock
        {"", res::clock_switch::kOutputMethodList, Writes::IndexPlus1, SentIn::SetOnly},     // output method
    };
    toolkit::ComboBox* m_clockMode = nullptr;
    toolkit::ComboBox* m_output = nullptr;
};
