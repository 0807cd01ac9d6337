#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The DVI screen mode of a channel ("IGQ"). The mode counts from 0.
class CIGQDialog : public CLinePage {
public:
    CIGQDialog() : CLinePage(150, "IGQ ", kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_channel);
        dx.Bind(1020, m_mode);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_mode, res::kScreenModeEntries);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {"", 1000, Writes::IndexPlus0, SentIn::Both},        // channel
        {" ", 1020, Writes::IndexDecimal, SentIn::SetOnly},  // screen mode, "0" for "8bit Single"
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_mode = nullptr;
};
