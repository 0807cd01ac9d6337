#include "pages/CIG0_2Dialog.h"

#include "pages/page_setup.h"
#include "res/control_ids.h"
#include "res/lists.h"

namespace {
// The character each entry of the table list puts on the line: "全ﾃｰﾌﾞﾙ"
// (all tables) is "0", "現在のﾃｰﾌﾞﾙを直接" (the current table) is "D".
constexpr char kTableCharacters[] = {'A', 'B', 'C', '0', 'D'};
}  // namespace

void CIG0_2Dialog::DoDataExchange(toolkit::DataExchange& dx) {
    dx.Bind(res::gamma_rewrite::kTableList, m_table);
    dx.Bind(res::gamma_rewrite::kChannelList, m_channel);
    dx.Bind(res::gamma_rewrite::kSendFileEdit, m_sendFile);
    dx.Bind(res::gamma_rewrite::kReceiveFileEdit, m_receiveFile);
}

bool CIG0_2Dialog::OnInitDialog() {
    FillList(m_table, res::kGammaTableNumberEntries);
    FillList(m_channel, res::kChannelEntries);
    BindBrowseButtons();
    return true;
}

std::vector<int> CIG0_2Dialog::ReqKeyLists() const {
    return {res::gamma_rewrite::kTableList, res::gamma_rewrite::kChannelList};
}

std::string CIG0_2Dialog::CodeAndArguments(bool) const {
    const int table = m_table != nullptr ? m_table->GetCurSel() : -1;
    if (table < 0 || table >= static_cast<int>(std::size(kTableCharacters))) return {};
    std::string arguments = Code() + " ";
    arguments += kTableCharacters[table];
    arguments += ' ';
    arguments += ChannelDigit(m_channel);
    return arguments;
}

void CIG0_2Dialog::Execute() {
    // No table selected: nothing goes out.
    const std::string arguments = CodeAndArguments(false);
    if (arguments.empty()) return;
    RunFixedBlock(arguments, kPayloadLength, protocol::kEdidReceived);
}
