#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The gain of a colour of a channel ("I58" to "I5A"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CI58_ADialog : public CPendingPage {
public:
    CI58_ADialog() : CPendingPage(134) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_channel);
        dx.Bind(1013, m_onOff);
        dx.Bind(1015, m_valueEdit);
        dx.Bind(1016, m_valueSpin);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_onOff, res::kOnOffEntries);
        InitSpin(m_valueSpin, Item<toolkit::Edit>(1015), 0, 65535, 0);
        return true;
    }

private:
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_onOff = nullptr;
    toolkit::Edit* m_valueEdit = nullptr;
    toolkit::UpDown* m_valueSpin = nullptr;
};
