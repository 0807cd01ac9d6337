#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The front panel LED on or off ("IL0"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CIL0Dialog : public CPendingPage {
public:
    CIL0Dialog() : CPendingPage(152) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1013, m_onOff);
    }
    bool OnInitDialog() override {
        FillList(m_onOff, res::kOnOffEntries);
        return true;
    }

private:
    toolkit::ComboBox* m_onOff = nullptr;
};
