#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The gain of a colour of a channel (one page object for each colour):
// on or off and a position of 0 to 65535 in steps of 1/8192, which the line
// carries as the gain itself (8192 is a gain of 1).
class CI58_ADialog : public CLinePage {
public:
    CI58_ADialog() : CLinePage(res::offset_gain::kGainTemplate, kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(res::offset_gain::kChannelList, m_channel);
        dx.Bind(res::offset_gain::kOnOffList, m_onOff);
        dx.Bind(res::offset_gain::kValueEdit, m_valueEdit);
        dx.Bind(res::offset_gain::kValueSpin, m_valueSpin);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_onOff, res::kOnOffEntries);
        InitSpin(m_valueSpin, m_valueEdit, 0, 65535, 0);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {" ", res::offset_gain::kChannelList, Writes::IndexPlus0, SentIn::Both},        // channel
        {" ", res::offset_gain::kOnOffList, Writes::IndexPlus0, SentIn::SetOnly, " "},  // ON/OFF: " 1 " or " 0 "
        {"", res::offset_gain::kValueSpin, Writes::Gain, SentIn::SetOnly},              // gain 0.00000000 to 7.99987793
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_onOff = nullptr;
    toolkit::Edit* m_valueEdit = nullptr;
    toolkit::UpDown* m_valueSpin = nullptr;
};
