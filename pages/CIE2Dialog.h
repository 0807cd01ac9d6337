#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The EDID switch and transfer ("IE2"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CIE2Dialog : public CPendingPage {
public:
    CIE2Dialog() : CPendingPage(142) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_channel);
        dx.Bind(1025, m_sendFile);
        dx.Bind(1027, m_receiveFile);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        return true;
    }

private:
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::Edit* m_sendFile = nullptr;
    toolkit::Edit* m_receiveFile = nullptr;
};
