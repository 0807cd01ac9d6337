#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The hide switch of a colour (one page object for each colour): Set
// hides that colour of the chosen channel or shows it again.
class CI00_2Dialog : public CLinePage {
public:
    CI00_2Dialog() : CLinePage(res::hide_switch::kTemplate, kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(res::hide_switch::kChannelList, m_channel);
        dx.Bind(res::hide_switch::kOnOffList, m_onOff);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_onOff, res::kOnOffEntries);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {" ", res::hide_switch::kChannelList, Writes::IndexPlus0, SentIn::Both},   // channel
        {" ", res::hide_switch::kOnOffList, Writes::IndexPlus0, SentIn::SetOnly},  // "1" for ON, "0" for OFF
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_onOff = nullptr;
};
