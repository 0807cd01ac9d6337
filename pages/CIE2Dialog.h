#pragma once
#include "pages/block_page.h"

// The EDID switch and transfer ("IE2"): a channel's 256-byte EDID image,
// sent from a file (Set) or saved into one (Req).
class CIE2Dialog : public CBlockPage {
public:
    static constexpr uint32_t kPayloadLength = 256;
    CIE2Dialog() : CBlockPage(142) {}
    void Execute() override;

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override;
    bool OnInitDialog() override;

private:
    toolkit::ComboBox* m_channel = nullptr;
};
