/*
 * The page binds its channel list and file edits, then has the base class run the fixed-length
 * transfer headed by "IE2 " and the channel digit.
 */
#include "pages/CIE2Dialog.h"

#include "pages/page_setup.h"
#include "res/lists.h"

void CIE2Dialog::DoDataExchange(toolkit::DataExchange& dx) {
    dx.Bind(1000, m_channel);
    dx.Bind(1025, m_sendFile);
    dx.Bind(1027, m_receiveFile);
}

bool CIE2Dialog::OnInitDialog() {
    FillList(m_channel, res::kChannelEntries);
    BindBrowseButtons();
    return true;
}

void CIE2Dialog::Execute() {
    RunFixedBlock(std::string("IE2 ") + ChannelDigit(m_channel), kPayloadLength, protocol::kEdidReceived);
}
