#pragma once
#include "pages/block_page.h"
#include "res/control_ids.h"

// The gamma table rewrite of a colour (one page object for each
// colour): an 8192-byte table, sent from a file (Set) or saved into one (Req).
class CIG0_2Dialog : public CBlockPage {
public:
    static constexpr uint32_t kPayloadLength = 8192;
    CIG0_2Dialog() : CBlockPage(res::gamma_rewrite::kTemplate) {}
    void Execute() override;
    uint32_t FixedPayloadLength() const override { return kPayloadLength; }
    std::string CodeAndArguments(bool set) const override;
    std::vector<int> ReqKeyLists() const override;

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override;
    bool OnInitDialog() override;

private:
    toolkit::ComboBox* m_table = nullptr;
    toolkit::ComboBox* m_channel = nullptr;
};
