#pragma once
#include "pages/block_page.h"

// The LUT rewrite of a channel ("IGR"): a 256-byte look-up table, sent from
// a file (Set) or saved into one (Req).
class CIGRDialog : public CBlockPage {
public:
    static constexpr uint32_t kPayloadLength = 256;
    CIGRDialog() : CBlockPage(151) {}
    void Execute() override;

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override;
    bool OnInitDialog() override;

private:
    toolkit::ComboBox* m_channel = nullptr;
};
