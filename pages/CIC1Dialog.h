#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The mode of a channel, "4K" or "2K" ("IC1").
class CIC1Dialog : public CLinePage {
public:
    CIC1Dialog() : CLinePage(138, "IC1 ", kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_channel);
        dx.Bind(1020, m_mode);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_mode, res::kModeEntries);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {"", 1000, Writes::IndexPlus0, SentIn::Both},      // channel
        {" ", 1020, Writes::IndexPlus1, SentIn::SetOnly},  // mode, "1" for "4K"
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_mode = nullptr;
};
