#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The four stored sizes ("IE3"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CIE3Dialog : public CPendingPage {
public:
    CIE3Dialog() : CPendingPage(144) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1037, m_size1HSpin);
        dx.Bind(1038, m_size1VSpin);
        dx.Bind(1028, m_size2HSpin);
        dx.Bind(1030, m_size2VSpin);
        dx.Bind(1032, m_size3HSpin);
        dx.Bind(1034, m_size3VSpin);
        dx.Bind(1040, m_size4HSpin);
        dx.Bind(1042, m_size4VSpin);
    }
    bool OnInitDialog() override {
        InitSpin(m_size1HSpin, Item<toolkit::Edit>(1035), 1, 2048, 2048);
        InitSpin(m_size1VSpin, Item<toolkit::Edit>(1036), 1, 2400, 2400);
        InitSpin(m_size2HSpin, Item<toolkit::Edit>(1027), 1, 2048, 2048);
        InitSpin(m_size2VSpin, Item<toolkit::Edit>(1029), 1, 2400, 2400);
        InitSpin(m_size3HSpin, Item<toolkit::Edit>(1031), 1, 2048, 2048);
        InitSpin(m_size3VSpin, Item<toolkit::Edit>(1033), 1, 2400, 2400);
        InitSpin(m_size4HSpin, Item<toolkit::Edit>(1039), 1, 2048, 2048);
        InitSpin(m_size4VSpin, Item<toolkit::Edit>(1041), 1, 2400, 2400);
        return true;
    }

private:
    toolkit::UpDown* m_size1HSpin = nullptr;
    toolkit::UpDown* m_size1VSpin = nullptr;
    toolkit::UpDown* m_size2HSpin = nullptr;
    toolkit::UpDown* m_size2VSpin = nullptr;
    toolkit::UpDown* m_size3HSpin = nullptr;
    toolkit::UpDown* m_size3VSpin = nullptr;
    toolkit::UpDown* m_size4HSpin = nullptr;
    toolkit::UpDown* m_size4VSpin = nullptr;
};
