#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The four stored sizes ("IE3"): all eight values in one line, H then V of
// size 1 to size 4 (the controls of size 1 are numbered above the others).
class CIE3Dialog : public CLinePage {
public:
    CIE3Dialog() : CLinePage(144, "IE3", kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1035, m_size1HEdit);
        dx.Bind(1037, m_size1HSpin);
        dx.Bind(1036, m_size1VEdit);
        dx.Bind(1038, m_size1VSpin);
        dx.Bind(1027, m_size2HEdit);
        dx.Bind(1028, m_size2HSpin);
        dx.Bind(1029, m_size2VEdit);
        dx.Bind(1030, m_size2VSpin);
        dx.Bind(1031, m_size3HEdit);
        dx.Bind(1032, m_size3HSpin);
        dx.Bind(1033, m_size3VEdit);
        dx.Bind(1034, m_size3VSpin);
        dx.Bind(1039, m_size4HEdit);
        dx.Bind(1040, m_size4HSpin);
        dx.Bind(1041, m_size4VEdit);
        dx.Bind(1042, m_size4VSpin);
    }
    bool OnInitDialog() override {
        InitSpin(m_size1HSpin, m_size1HEdit, 1, 2048, 2048);
        InitSpin(m_size1VSpin, m_size1VEdit, 1, 2400, 2400);
        InitSpin(m_size2HSpin, m_size2HEdit, 1, 2048, 2048);
        InitSpin(m_size2VSpin, m_size2VEdit, 1, 2400, 2400);
        InitSpin(m_size3HSpin, m_size3HEdit, 1, 2048, 2048);
        InitSpin(m_size3VSpin, m_size3VEdit, 1, 2400, 2400);
        InitSpin(m_size4HSpin, m_size4HEdit, 1, 2048, 2048);
        InitSpin(m_size4VSpin, m_size4VEdit, 1, 2400, 2400);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {" ", 1037, Writes::Position, SentIn::SetOnly},  // size 1 H
        {" ", 1038, Writes::Position, SentIn::SetOnly},  // size 1 V
        {" ", 1028, Writes::Position, SentIn::SetOnly},  // size 2 H
        {" ", 1030, Writes::Position, SentIn::SetOnly},  // size 2 V
        {" ", 1032, Writes::Position, SentIn::SetOnly},  // size 3 H
        {" ", 1034, Writes::Position, SentIn::SetOnly},  // size 3 V
        {" ", 1040, Writes::Position, SentIn::SetOnly},  // size 4 H
        {" ", 1042, Writes::Position, SentIn::SetOnly},  // size 4 V
    };
    toolkit::Edit* m_size1HEdit = nullptr;
    toolkit::UpDown* m_size1HSpin = nullptr;
    toolkit::Edit* m_size1VEdit = nullptr;
    toolkit::UpDown* m_size1VSpin = nullptr;
    toolkit::Edit* m_size2HEdit = nullptr;
    toolkit::UpDown* m_size2HSpin = nullptr;
    toolkit::Edit* m_size2VEdit = nullptr;
    toolkit::UpDown* m_size2VSpin = nullptr;
    toolkit::Edit* m_size3HEdit = nullptr;
    toolkit::UpDown* m_size3HSpin = nullptr;
    toolkit::Edit* m_size3VEdit = nullptr;
    toolkit::UpDown* m_size3VSpin = nullptr;
    toolkit::Edit* m_size4HEdit = nullptr;
    toolkit::UpDown* m_size4HSpin = nullptr;
    toolkit::Edit* m_size4VEdit = nullptr;
    toolkit::UpDown* m_size4VSpin = nullptr;
};
