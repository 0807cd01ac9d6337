#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The test pattern's gradation level for a colour of a channel. The
// box takes four digits, so a level above 4095 can be typed; it goes out as
// 4095.
class CIPTDialog : public CLinePage {
public:
    CIPTDialog() : CLinePage(res::gradation::kTemplate, kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(res::gradation::kChannelList, m_channel);
        dx.Bind(res::gradation::kColourList, m_colour);
        dx.Bind(res::gradation::kLevelEdit, m_levelEdit);
        dx.Bind(res::gradation::kLevelSpin, m_levelSpin);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_colour, res::kGradationColourEntries);
        InitSpin(m_levelSpin, nullptr, 0, 4095, 0);  // its buddy, the box before it, it took by itself
        if (m_levelEdit != nullptr) m_levelEdit->SetLimitText(4);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {" ", res::gradation::kChannelList, Writes::IndexPlus0, SentIn::Both},                // channel
        {" ", res::gradation::kColourList, Writes::IndexPlus0, SentIn::SetOnly},              // colour, "0" for "All"
        {" ", res::gradation::kLevelSpin, Writes::PositionOrClampedNumber, SentIn::SetOnly},  // level 0 to 4095
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_colour = nullptr;
    toolkit::Edit* m_levelEdit = nullptr;
    toolkit::UpDown* m_levelSpin = nullptr;
};
