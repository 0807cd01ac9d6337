#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The offset of a colour of a channel (one page object for each
// colour): on or off and a value of -2048 to 2047, sent whichever is chosen.
class CI55_7Dialog : public CLinePage {
public:
    CI55_7Dialog() : CLinePage(res::offset_gain::kOffsetTemplate, kLine) {}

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
        InitSpin(m_valueSpin, m_valueEdit, -2048, 2047, 0);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {" ", res::offset_gain::kChannelList, Writes::IndexPlus0, SentIn::Both},        // channel
        {" ", res::offset_gain::kOnOffList, Writes::IndexPlus0, SentIn::SetOnly, " "},  // ON/OFF: " 1 " or " 0 "
        {"", res::offset_gain::kValueSpin, Writes::Position, SentIn::SetOnly},          // offset
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_onOff = nullptr;
    toolkit::Edit* m_valueEdit = nullptr;
    toolkit::UpDown* m_valueSpin = nullptr;
};
