#pragma once
#include "pages/line_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The image-processing strength of a channel, 0 to 255 ("IGP"). The
// strength is never refused: an entry the spin does not take goes out as 255.
class CIGPDialog : public CLinePage {
public:
    CIGPDialog() : CLinePage(145, "IGP ", kLine) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_channel);
        dx.Bind(1052, m_strengthEdit);
        dx.Bind(1053, m_strengthSpin);
    }
    bool OnInitDialog() override {
        FillList(m_channel, res::kChannelEntries);
        // Its buddy, the edit before it, it took by itself.
        InitSpin(m_strengthSpin, nullptr, 0, 255, 0, &toolkit::UpDown::SetRange);
        return true;
    }

private:
    static constexpr LineField kLine[] = {
        {"", 1000, Writes::IndexPlus0, SentIn::Both},            // channel
        {" ", 1053, Writes::ClampedRequest16, SentIn::SetOnly},  // strength
    };
    toolkit::ComboBox* m_channel = nullptr;
    toolkit::Edit* m_strengthEdit = nullptr;
    toolkit::UpDown* m_strengthSpin = nullptr;
};
