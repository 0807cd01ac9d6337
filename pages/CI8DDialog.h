/*
 * The command is described as data: kLine lists the fields, the base class sends them, and this
 * class binds and fills the two lists they are read from.
 */
#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The test pattern switch of a channel.
class CI8DDialog : public CLinePage {
public:
    CI8DDialog() : CLinePage(res::test_pattern::kTemplate, kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(res::test_pattern::kChannelList, m_channel);
        dx.Bind(res::test_pattern::kPatternList, m_pattern);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_pattern, res::kPatternEntries);
        return true;
    }

private:
    // Req carries the channel alone. The pattern goes out as its list index, so the fifth entry,
    // index 4, is "4", and the order of kPatternEntries decides what is sent.
    static constexpr LineField kLine[] = {
        {" ", res::test_pattern::kChannelList, Writes::IndexPlus0, SentIn::Both},     // channel
        {" ", res::test_pattern::kPatternList, Writes::IndexPlus0, SentIn::SetOnly},  // pattern "0" to "4"
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_pattern = nullptr;
};
