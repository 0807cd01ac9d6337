/*
 * Two lists feed one line: DoDataExchange binds them, OnInitDialog fills them through the bound
 * pointers, and the base class sends what kLine picks from them.
 */
#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The size judgement method of a channel.
class CIE0Dialog : public CLinePage {
public:
    CIE0Dialog() : CLinePage(res::size_judgement::kTemplate, kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(res::size_judgement::kChannelList, m_channel);
        dx.Bind(res::size_judgement::kMethodList, m_method);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        FillList(m_method, res::kJudgementEntries);
        return true;
    }

private:
    // The method is its index plus 1, so the third entry, index 2, goes out as "3". Req asks with
    // the channel alone.
    static constexpr LineField kLine[] = {
        {" ", res::size_judgement::kChannelList, Writes::IndexPlus0, SentIn::Both},    // channel
        {" ", res::size_judgement::kMethodList, Writes::IndexPlus1, SentIn::SetOnly},  // method "1" to "3"
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::ComboBox* m_method = nullptr;
};
