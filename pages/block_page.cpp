/*
 * Moves raw blocks between files on disk and the unit. The browse buttons only put a path into an
 * edit; RunFixedBlock reads that path when it runs, prepares the one file its mode needs, passes
 * it to RunBlockExchange and lets FinishReceiveFile settle the outcome. A page must have bound
 * both file edits and been given its link, or RunFixedBlock returns without sending.
 */
#include "pages/block_page.h"

#include "link/serial_link.h"
#include "toolkit/file_pickers.h"
#include "res/control_ids.h"
#include "res/texts.h"

namespace {

// A page lacking the button or the edit is skipped, so one call serves pages with either file row
// or both.
void BindBrowse(toolkit::Dialog& page, int buttonId, int editId, int (*browse)(std::string&)) {
    auto* button = page.Item<toolkit::Button>(buttonId);
    auto* edit = page.Item<toolkit::Edit>(editId);
    if (button == nullptr || edit == nullptr) return;
    // The edit pointer and picker are captured by value because the click comes long after this
    // function has returned; a cancelled picker leaves the edit's text alone.
    button->OnClicked([edit, browse] {
        std::string path;
        if (browse(path) == toolkit::IDOK) edit->SetWindowText(path);
    });
}

}  // namespace

void CBlockPage::BindBrowseButtons() {
    using namespace res::file_rows;
    BindBrowse(*this, kSendFileBrowse, kSendFileEdit, &toolkit::BrowseForOpenFile);
    BindBrowse(*this, kReceiveFileBrowse, kReceiveFileEdit, &toolkit::BrowseForSaveFile);
}

bool CBlockPage::PrepareSendPayload(uint32_t length, std::vector<uint8_t>* payload) {
    SetOutcome(protocol::Ending::FileError);  // until the file has given its bytes
    switch (protocol::ReadSendFile(m_sendFile->GetWindowText(), length, payload)) {
        case protocol::SendFileResult::Ok: return true;
        case protocol::SendFileResult::CannotOpen: MessageBox(res::kSendFileOpenError); return false;
        case protocol::SendFileResult::TooShort: MessageBox(res::kSendFileReadError); return false;
    }
    return false;
}

void CBlockPage::RunFixedBlock(std::string_view codeAndArguments, uint32_t length, std::string_view receivedText) {
    CommandHost* host = Host();
    if (m_link == nullptr || host == nullptr || m_sendFile == nullptr || m_receiveFile == nullptr) return;
    m_link->ClearReceiveRing();
    const protocol::Addressing a = ReadAddressing();
    const bool set = protocol::IsSet(a.modeMark);
    // Files first: nothing goes out for a file that cannot be used.
    std::vector<uint8_t> payload;
    protocol::ReceiveFile file;
    if (set && !PrepareSendPayload(length, &payload)) return;
    if (!set && !file.Open(m_receiveFile->GetWindowText())) {
        SetOutcome(protocol::Ending::FileError);
        MessageBox(res::kSaveFileOpenError);
        return;
    }
    protocol::BlockExchange exchange;
    exchange.line = protocol::CommandLine(a, codeAndArguments);
    exchange.id = a.id;
    // Exactly one of payload and receive file is set, and that tells the exchange which way the
    // block goes.
    exchange.payload = set ? &payload : nullptr;
    exchange.receiveFile = set ? nullptr : &file;
    exchange.receiveLength = length;
    exchange.receivedText = receivedText;
    const protocol::Ending ending = protocol::RunBlockExchange(*m_link, *host, exchange);
    SetOutcome(FinishReceiveFile(file, ending, res::kSaveFileWriteError));
}

protocol::Ending CBlockPage::FinishReceiveFile(protocol::ReceiveFile& file, protocol::Ending ending,
                                               std::string_view text) const {
    // Closed before the check, so that a failure surfacing only at closing can still count. A
    // failed write overrides even a complete exchange.
    file.Close();
    if (!file.WriteFailed()) return ending;
    MessageBox(text);
    return protocol::Ending::FileError;
}
