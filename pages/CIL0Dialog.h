#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The front panel's seven-segment LED on or off ("IL0").
class CIL0Dialog : public CLinePage {
public:
    CIL0Dialog() : CLinePage(152, "IL0", kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override { dx.Bind(1013, m_onOff); }
    bool OnInitDialog() override {
        FillList(m_onOff, res::kOnOffEntries);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {" ", 1013, Writes::IndexDecimal, SentIn::SetOnly},  // ON/OFF
    };
    toolkit::ComboBox* m_onOff = nullptr;
};
