#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The size of a channel: one of the four stored sizes, or an
// explicit H and V size. The setting method decides which fields follow it;
// the others are not sent, whatever they hold.
class CIE1Dialog : public CLinePage {
public:
    CIE1Dialog() : CLinePage(res::size_switch::kTemplate, kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(res::size_switch::kChannelList, m_channel);
        dx.Bind(res::size_switch::kMethodList, m_method);
        dx.Bind(res::size_switch::kStoredSizeList, m_storedSize);
        dx.Bind(res::size_switch::kHSizeEdit, m_hEdit);
        dx.Bind(res::size_switch::kHSizeSpin, m_hSpin);
        dx.Bind(res::size_switch::kVSizeEdit, m_vEdit);
        dx.Bind(res::size_switch::kVSizeSpin, m_vSpin);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_method, res::kSettingMethodEntries);
        FillList(m_storedSize, res::kFourSizeEntries);
        InitSpin(m_hSpin, m_hEdit, 1, 2048, 2048);
        InitSpin(m_vSpin, m_vEdit, 1, 2400, 2400);
        return true;
    }

private:
    static constexpr OnlyWhen kStored{res::size_switch::kMethodList, true};     // "4種類から選択"
    static constexpr OnlyWhen kExplicit{res::size_switch::kMethodList, false};  // "ｻｲｽﾞを指定"
    static constexpr LineField kLine[] = {
        {" ", res::size_switch::kChannelList, Writes::IndexPlus0, SentIn::Both},                     // channel
        {" ", res::size_switch::kMethodList, Writes::IndexPlus1, SentIn::SetOnly},                   // setting method
        {" ", res::size_switch::kStoredSizeList, Writes::IndexPlus1, SentIn::SetOnly, "", kStored},  // "1" to "4"
        {" ", res::size_switch::kHSizeSpin, Writes::Position, SentIn::SetOnly, "", kExplicit},       // H size
        {" ", res::size_switch::kVSizeSpin, Writes::Position, SentIn::SetOnly, "", kExplicit},       // V size
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_method = nullptr;
    toolkit::ComboBox* m_storedSize = nullptr;
    toolkit::Edit* m_hEdit = nullptr;
    toolkit::UpDown* m_hSpin = nullptr;
    toolkit::Edit* m_vEdit = nullptr;
    toolkit::UpDown* m_vSpin = nullptr;
};
