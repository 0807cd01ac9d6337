#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The mode of a channel ("IC1"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CIC1Dialog : public CPendingPage {
public:
    CIC1Dialog() : CPendingPage(138) {}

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
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_mode = nullptr;
};
