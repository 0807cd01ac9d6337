#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The ID change: the line addresses the unit by its present ID (the
// main window's) and carries the new one.
class CI1DDialog : public CLinePage {
public:
    CI1DDialog() : CLinePage(res::id_change::kTemplate, kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override { dx.Bind(res::id_change::kNewIdList, m_newId); }
    bool OnInitDialog() override {
        FillList(m_newId, res::kIdEntries);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {" ", res::id_change::kNewIdList, Writes::EntryFirstChar, SentIn::SetOnly},  // the new ID, as shown (case kept)
    };
    toolkit::ComboBox* m_newId = nullptr;
};
