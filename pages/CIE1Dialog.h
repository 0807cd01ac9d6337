#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The size of a channel ("IE1"): one of the four stored sizes, or an
// explicit H and V size. The setting method decides which fields follow it;
// the others are not sent, whatever they hold.
class CIE1Dialog : public CLinePage {
public:
    CIE1Dialog() : CLinePage(141, "IE1 ", kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_channel);
        dx.Bind(1020, m_method);
        dx.Bind(1022, m_storedSize);
        dx.Bind(1023, m_hEdit);
        dx.Bind(1024, m_hSpin);
        dx.Bind(1025, m_vEdit);
        dx.Bind(1026, m_vSpin);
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
    static constexpr OnlyWhen kStored{1020, true};     // "4種類から選択"
    static constexpr OnlyWhen kExplicit{1020, false};  // "ｻｲｽﾞを指定"
    static constexpr LineField kLine[] = {
        {"", 1000, Writes::IndexPlus0, SentIn::Both},                  // channel
        {" ", 1020, Writes::IndexPlus1, SentIn::SetOnly},              // setting method
        {" ", 1022, Writes::IndexPlus1, SentIn::SetOnly, "", kStored},  // stored size "1" to "4"
        {" ", 1024, Writes::Position, SentIn::SetOnly, "", kExplicit},  // H size
        {" ", 1026, Writes::Position, SentIn::SetOnly, "", kExplicit},  // V size
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_method = nullptr;
    toolkit::ComboBox* m_storedSize = nullptr;
    toolkit::Edit* m_hEdit = nullptr;
    toolkit::UpDown* m_hSpin = nullptr;
    toolkit::Edit* m_vEdit = nullptr;
    toolkit::UpDown* m_vSpin = nullptr;
};
