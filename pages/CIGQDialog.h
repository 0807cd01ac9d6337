/*
 * The base class sends the line from kLine; the class itself only binds the two lists and fills
 * them, in that order.
 */
#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The DVI screen mode of a channel. The mode counts from 0.
class CIGQDialog : public CLinePage {
public:
    CIGQDialog() : CLinePage(res::screen_mode::kTemplate, kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(res::screen_mode::kChannelList, m_channel);
        dx.Bind(res::screen_mode::kModeList, m_mode);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_mode, res::kScreenModeEntries);
        return true;
    }

private:
    // The mode is the list index in decimal, so the order of kScreenModeEntries decides the number
    // sent: the third entry goes out as "2". Req carries the channel only.
    static constexpr LineField kLine[] = {
        {" ", res::screen_mode::kChannelList, Writes::IndexPlus0, SentIn::Both},    // channel
        {" ", res::screen_mode::kModeList, Writes::IndexDecimal, SentIn::SetOnly},  // "0" for "8bit Single"
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_mode = nullptr;
};
