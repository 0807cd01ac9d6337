#include "pages/CDbgDialog.h"

#include "link/serial_link.h"
#include "platform/text.h"
#include "res/texts.h"

void CDbgDialog::Execute() {
    if (m_commandEdit == nullptr || m_link == nullptr) return;
    // The unit reads the line in CP932; a character without a CP932 form
    // cannot be sent, and sending a substitute would be a different command.
    std::optional<std::string> line = platform::Utf8ToCp932(m_commandEdit->GetWindowText());
    if (!line) {
        MessageBox(res::kDebugTextNotSendable);
        return;
    }
    line->push_back(static_cast<char>(protocol::kCR));
    // The typed line waits for no reply: sent is all it sets out to do.
    const int sent = m_link->SendData(reinterpret_cast<const uint8_t*>(line->data()), static_cast<uint32_t>(line->size()));
    SetOutcome(sent == 1 ? protocol::Ending::Complete : protocol::Ending::LineFailure);
}
