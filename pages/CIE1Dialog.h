#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The size of a channel ("IE1"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CIE1Dialog : public CPendingPage {
public:
    CIE1Dialog() : CPendingPage(141) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_channel);
        dx.Bind(1020, m_method);
        dx.Bind(1022, m_storedSize);
        dx.Bind(1023, m_hEdit);
        dx.Bind(1025, m_vEdit);
        dx.Bind(1024, m_hSpin);
        dx.Bind(1026, m_vSpin);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_method, res::kSettingMethodEntries);
        FillList(m_storedSize, res::kFourSizeEntries);
        InitSpin(m_hSpin, Item<toolkit::Edit>(1023), 1, 2048, 2048);
        InitSpin(m_vSpin, Item<toolkit::Edit>(1025), 1, 2400, 2400);
        return true;
    }

private:
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_method = nullptr;
    toolkit::ComboBox* m_storedSize = nullptr;
    toolkit::Edit* m_hEdit = nullptr;
    toolkit::Edit* m_vEdit = nullptr;
    toolkit::UpDown* m_hSpin = nullptr;
    toolkit::UpDown* m_vSpin = nullptr;
};
