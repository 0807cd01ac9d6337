#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The gamma table switch ("I73"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CI73Dialog : public CPendingPage {
public:
    CI73Dialog() : CPendingPage(135) {}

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
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_colour = nullptr;
    toolkit::ComboBox* m_table = nullptr;
};
