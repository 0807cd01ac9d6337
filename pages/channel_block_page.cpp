#include "pages/channel_block_page.h"

#include "pages/page_setup.h"
#include "res/lists.h"

void CChannelBlockPage::DoDataExchange(toolkit::DataExchange& dx) {
    dx.Bind(1000, m_channel);
    dx.Bind(1025, m_sendFile);
    dx.Bind(1027, m_receiveFile);
}

bool CChannelBlockPage::OnInitDialog() {
    FillList(m_channel, res::kChannelEntries);
    BindBrowseButtons();
    return true;
}

void CChannelBlockPage::Execute() {
    // Both tables report their arrival with the same text.
    RunFixedBlock(Code() + " " + ChannelDigit(m_channel), kPayloadLength, protocol::kEdidReceived);
}
