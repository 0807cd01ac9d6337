#include "pages/CIGRDialog.h"

#include "pages/page_setup.h"
#include "res/lists.h"

void CIGRDialog::DoDataExchange(toolkit::DataExchange& dx) {
    dx.Bind(1000, m_channel);
    dx.Bind(1025, m_sendFile);
    dx.Bind(1027, m_receiveFile);
}

bool CIGRDialog::OnInitDialog() {
    FillList(m_channel, res::kChannelEntries);
    BindBrowseButtons();
    return true;
}

void CIGRDialog::Execute() {
    // The same text as the EDID page once the table is in.
    RunFixedBlock(std::string("IGR ") + ChannelDigit(m_channel), kPayloadLength, protocol::kEdidReceived);
}
