#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The ID change ("I1D"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CI1DDialog : public CPendingPage {
public:
    CI1DDialog() : CPendingPage(132) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_newId);
    }
    bool OnInitDialog() override {
        FillList(m_newId, res::kIdEntries);
        return true;
    }

private:
    toolkit::ComboBox* m_newId = nullptr;
};
