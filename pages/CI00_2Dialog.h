#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The hide switch of a colour of a channel ("I00" to "I02"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CI00_2Dialog : public CPendingPage {
public:
    CI00_2Dialog() : CPendingPage(130) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_channel);
        dx.Bind(1013, m_onOff);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_onOff, res::kOnOffEntries);
        return true;
    }

private:
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_onOff = nullptr;
};
