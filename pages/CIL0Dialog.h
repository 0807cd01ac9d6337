/*
 * One list makes up the whole line, with no channel in front of it.
 */
#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The front panel's seven-segment LED on or off.
class CIL0Dialog : public CLinePage {
public:
    CIL0Dialog() : CLinePage(res::panel_led::kTemplate, kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override { dx.Bind(res::panel_led::kOnOffList, m_onOff); }
    bool OnInitDialog() override {
        FillList(m_onOff, res::kOnOffEntries);
        return true;
    }

private:
    // ON is entry 1 of kOnOffEntries and goes out as "1", OFF as "0". Req has no field to send.
    static constexpr LineField kLine[] = {
        {" ", res::panel_led::kOnOffList, Writes::IndexDecimal, SentIn::SetOnly},  // ON/OFF
    };
    toolkit::ComboBox* m_onOff = nullptr;
};
