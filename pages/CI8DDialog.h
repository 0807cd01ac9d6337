#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The test pattern switch ("I8D"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CI8DDialog : public CPendingPage {
public:
    CI8DDialog() : CPendingPage(136) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_channel);
        dx.Bind(1019, m_pattern);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_pattern, res::kPatternEntries);
        return true;
    }

private:
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_pattern = nullptr;
};
