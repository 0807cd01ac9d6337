#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The test pattern gradation ("IPT"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CIPTDialog : public CPendingPage {
public:
    CIPTDialog() : CPendingPage(154) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_channel);
        dx.Bind(1017, m_colour);
        dx.Bind(1055, m_levelEdit);
        dx.Bind(1056, m_levelSpin);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_colour, res::kGradationColourEntries);
        InitSpin(m_levelSpin, nullptr, 0, 4095, 0);
        if (m_levelEdit != nullptr) m_levelEdit->SetLimitText(4);
        return true;
    }

private:
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_colour = nullptr;
    toolkit::Edit* m_levelEdit = nullptr;
    toolkit::UpDown* m_levelSpin = nullptr;
};
