/*
 * Connects a command page to its parent window and its link. The parent is looked up afresh on
 * each use, and RunCycle turns the cycle's result into the page's outcome.
 */
#include "pages/command_page.h"

#include "link/serial_link.h"
#include "res/commands.h"

CCommandPage::CCommandPage(int templateId) : toolkit::Dialog(templateId) {}

CommandHost* CCommandPage::Host() const { return dynamic_cast<CommandHost*>(GetParent()); }

protocol::Addressing CCommandPage::ReadAddressing() const {
    const CommandHost* host = Host();
    return host != nullptr ? protocol::ReadAddressing(*host) : protocol::Addressing{'!', '\0'};
}

void CCommandPage::AppendLog(std::string_view text) const {
    if (CommandHost* host = Host()) host->AppendLog(text);
}

// Without a link or host nothing is sent and the outcome stays as it was.
void CCommandPage::RunCycle(std::string_view line) {
    CommandHost* host = Host();
    if (m_link == nullptr || host == nullptr) return;
    const bool replied = protocol::RunCommandCycle(*m_link, *host, line);
    SetOutcome(replied ? protocol::Ending::Complete : protocol::Ending::LineFailure);
}

std::optional<std::string> CCommandPage::ReadsOtherwise(int) { return std::nullopt; }

std::string CCommandPage::CodeAndArguments(bool) const { return m_code; }

// The view may point into m_code, so it must not be kept across a later SetCode.
std::string_view CCommandPage::CommandCode() const {
    return m_code.empty() ? res::CodeOfTemplate(TemplateId()) : std::string_view(m_code);
}
