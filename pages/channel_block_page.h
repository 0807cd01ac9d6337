#pragma once
#include "pages/block_page.h"
#include "res/commands.h"

// A page that moves one 256-byte table of a channel (the EDID image, the
// LUT): a channel list, a send file and a receive file. The line is the
// code (the command table's for the template), a space and the channel digit.
class CChannelBlockPage : public CBlockPage {
public:
    static constexpr uint32_t kPayloadLength = 256;
    explicit CChannelBlockPage(int templateId) : CBlockPage(templateId) { SetCode(res::CodeOfTemplate(templateId)); }
    void Execute() override;
    uint32_t FixedPayloadLength() const override { return kPayloadLength; }
    std::string CodeAndArguments(bool set) const override;
    std::vector<int> ReqKeyLists() const override;

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override;
    bool OnInitDialog() override;

private:
    toolkit::ComboBox* m_channel = nullptr;
};
