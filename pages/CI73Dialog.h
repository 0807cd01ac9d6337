#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The gamma table switch ("I73"): one of the tables A to D for a colour of a
// channel. Req asks with the channel and the colour.
class CI73Dialog : public CLinePage {
public:
    CI73Dialog() : CLinePage(135, "I73 ", kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_channel);
        dx.Bind(1017, m_colour);
        dx.Bind(1018, m_table);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_colour, res::kGammaColourEntries);
        FillList(m_table, res::kGammaTableEntries);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {"", 1000, Writes::IndexPlus0, SentIn::Both},      // channel
        {" ", 1017, Writes::IndexPlus0, SentIn::Both},     // colour, "0" for "ALL"
        {" ", 1018, Writes::IndexPlusA, SentIn::SetOnly},  // table "A" to "D"
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_colour = nullptr;
    toolkit::ComboBox* m_table = nullptr;
};
