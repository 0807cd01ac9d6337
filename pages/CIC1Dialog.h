/*
 * The two lists are bound first, then filled, and the base class reads the chosen entries through
 * kLine when it sends the line.
 */
#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The mode of a channel, "4K" or "2K".
class CIC1Dialog : public CLinePage {
public:
    CIC1Dialog() : CLinePage(res::mode_switch::kTemplate, kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(res::mode_switch::kChannelList, m_channel);
        dx.Bind(res::mode_switch::kModeList, m_mode);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_mode, res::kModeEntries);
        return true;
    }

private:
    // The channel goes out as its index, the mode as its index plus 1: "2K" at index 1 is sent as
    // "2". Req leaves the mode out.
    static constexpr LineField kLine[] = {
        {" ", res::mode_switch::kChannelList, Writes::IndexPlus0, SentIn::Both},  // channel
        {" ", res::mode_switch::kModeList, Writes::IndexPlus1, SentIn::SetOnly},  // mode, "1" for "4K"
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_mode = nullptr;
};
