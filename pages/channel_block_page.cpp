/*
 * Binds a channel list and two file edits to the base's fixed-block cycle, with 256 bytes as the
 * length in both directions. Execute builds the code and channel digit, and RunFixedBlock does the
 * rest.
 */
#include "pages/channel_block_page.h"

#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

void CChannelBlockPage::DoDataExchange(toolkit::DataExchange& dx) {
    dx.Bind(res::channel_table::kChannelList, m_channel);
    dx.Bind(res::channel_table::kSendFileEdit, m_sendFile);
    dx.Bind(res::channel_table::kReceiveFileEdit, m_receiveFile);
}

bool CChannelBlockPage::OnInitDialog() {
    FillList(m_channel, res::kChannelEntries);
    BindBrowseButtons();
    return true;
}

std::vector<int> CChannelBlockPage::ReqKeyLists() const { return {res::channel_table::kChannelList}; }

// The mode is ignored because both carry the same text, which is why Execute can pass false even
// for a Set.
std::string CChannelBlockPage::CodeAndArguments(bool) const { return Code() + " " + ChannelDigit(m_channel); }

void CChannelBlockPage::Execute() {
    // Both tables report their arrival with the same text.
    RunFixedBlock(CodeAndArguments(false), kPayloadLength, protocol::kEdidReceived);
}
