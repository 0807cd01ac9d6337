#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The image-processing strength of a channel ("IGP"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CIGPDialog : public CPendingPage {
public:
    CIGPDialog() : CPendingPage(145) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_channel);
        dx.Bind(1052, m_strengthEdit);
        dx.Bind(1053, m_strengthSpin);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        InitSpin(m_strengthSpin, nullptr, 0, 255, 0, &toolkit::UpDown::SetRange);
        return true;
    }

private:
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::Edit* m_strengthEdit = nullptr;
    toolkit::UpDown* m_strengthSpin = nullptr;
};
