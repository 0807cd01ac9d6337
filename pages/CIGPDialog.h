#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

// The image-processing strength of a channel, 0 to 255. The
// strength is never refused: an entry the spin does not take goes out as 255.
class CIGPDialog : public CLinePage {
public:
    CIGPDialog() : CLinePage(res::strength::kTemplate, kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(res::strength::kChannelList, m_channel);
        dx.Bind(res::strength::kStrengthEdit, m_strengthEdit);
        dx.Bind(res::strength::kStrengthSpin, m_strengthSpin);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        // Its buddy, the edit before it, it took by itself.
        InitSpin(m_strengthSpin, nullptr, 0, 255, 0, &toolkit::UpDown::SetRange);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {" ", res::strength::kChannelList, Writes::IndexPlus0, SentIn::Both},            // channel
        {" ", res::strength::kStrengthSpin, Writes::ClampedRequest16, SentIn::SetOnly},  // strength
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::Edit* m_strengthEdit = nullptr;
    toolkit::UpDown* m_strengthSpin = nullptr;
};
