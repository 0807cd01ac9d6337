#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The gamma table switch: one of the tables A to D for a colour of a
// channel. Req asks with the channel and the colour.
class CI73Dialog : public CLinePage {
public:
    CI73Dialog() : CLinePage(res::gamma_switch::kTemplate, kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(res::gamma_switch::kChannelList, m_channel);
        dx.Bind(res::gamma_switch::kColourList, m_colour);
        dx.Bind(res::gamma_switch::kTableList, m_table);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_colour, res::kGammaColourEntries);
        FillList(m_table, res::kGammaTableEntries);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {" ", res::gamma_switch::kChannelList, Writes::IndexPlus0, SentIn::Both},   // channel
        {" ", res::gamma_switch::kColourList, Writes::IndexPlus0, SentIn::Both},    // colour, "0" for "ALL"
        {" ", res::gamma_switch::kTableList, Writes::IndexPlusA, SentIn::SetOnly},  // table "A" to "D"
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_colour = nullptr;
    toolkit::ComboBox* m_table = nullptr;
};
