/*
 * Execute gathers the edits into one flash request, prepares either the image (Set) or the receive
 * file (Req), runs the transfer and records its outcome. Both directions share m_image as their
 * buffer. A failed preparation shows its message and ends the command before the transfer starts.
 */
#include "pages/CIFLDialog.h"

#include <cstdio>

#include "link/serial_link.h"
#include "pages/flash_steps.h"
#include "res/control_ids.h"
#include "res/texts.h"

void CIFLDialog::DoDataExchange(toolkit::DataExchange& dx) {
    dx.Bind(res::flash_write::kAddressEdit, m_address);
    dx.Bind(res::flash_write::kSizeEdit, m_size);
    dx.Bind(res::flash_write::kSendFileEdit, m_sendFile);
    dx.Bind(res::flash_write::kReceiveFileEdit, m_receiveFile);
}

// Returns the number the page would use when the text does not read wholly as one, and nothing
// when it does or when the control is neither of the two edits. An address read as 255 is shown as
// "FF". The longest result, 4294967295, is 10 characters, so it fits the buffer.
std::optional<std::string> CIFLDialog::ReadsOtherwise(int control) {
    const bool address = control == res::flash_write::kAddressEdit;
    const toolkit::Edit* edit = address ? m_address : control == res::flash_write::kSizeEdit ? m_size : nullptr;
    if (edit == nullptr) return std::nullopt;
    const std::string& text = edit->GetWindowText();
    const unsigned base = address ? 16 : 10;
    if (protocol::ReadsWholly(text, base)) return std::nullopt;
    char reading[16];
    const uint32_t value = address ? protocol::ParseHex32(text) : protocol::ParseDecimal32(text);
    std::snprintf(reading, sizeof reading, address ? "%X" : "%u", value);
    return reading;
}

bool CIFLDialog::OnInitDialog() {
    BindBrowseButtons();  // the edits start empty
    return true;
}

void CIFLDialog::Execute() {
    CommandHost* host = Host();
    if (m_link == nullptr || host == nullptr || m_address == nullptr || m_size == nullptr) return;
    m_link->ClearReceiveRing();
    const protocol::Addressing addressing = ReadAddressing();
    protocol::FlashRequest request;
    request.id = addressing.id;
    request.set = protocol::IsSet(addressing.modeMark);
    request.address = protocol::ParseHex32(m_address->GetWindowText());
    protocol::ReceiveFile file;
    protocol::FilePieces pieces(file);
    // Either call also fills in the total: the image's length for Set, the size edit's number for
    // Req, so Set ignores the size edit.
    if (request.set ? !PrepareImage(&request.total) : !PrepareReceiveFile(&request.total, file)) return;
    if (request.set) {
        request.image = m_image.data();
    } else {
        request.buffer = m_image.data();  // one piece at a time, at its start
        request.sink = &pieces;
    }
    protocol::Outcome outcome;
    {
        FrontendFlashSteps steps(*m_link, request.total, request.set);
        outcome = protocol::RunFlashTransfer(*m_link, *host, request, steps);
    }
    // This runs after Set too, with a file that was never opened. Only the ending is replaced; the
    // rest of the outcome stays as the transfer left it.
    outcome.ending = FinishReceiveFile(file, outcome.ending, res::kFlashReceiveFileWriteError);
    SetOutcome(outcome);
}

bool CIFLDialog::PrepareImage(uint32_t* total) {
    using protocol::ImageStatus;
    const ImageStatus status = protocol::LoadFlashImage(m_sendFile->GetWindowText(), m_image.data(), total);
    // Set before the status is tested, so success also leaves FileError here until Execute stores
    // the transfer's outcome.
    SetOutcome(status == ImageStatus::Empty ? protocol::Ending::NotStarted : protocol::Ending::FileError);
    if (status == ImageStatus::Ok) return true;
    MessageBox(protocol::ImageStatusText(status));
    return false;
}

bool CIFLDialog::PrepareReceiveFile(uint32_t* total, protocol::ReceiveFile& file) {
    *total = protocol::ParseDecimal32(m_size->GetWindowText());
    if (*total == 0) {  // checked first, so an existing file is not emptied for nothing
        MessageBox(res::kFlashNothingToTransfer);
        return false;
    }
    if (!file.Open(m_receiveFile->GetWindowText())) {
        SetOutcome(protocol::Ending::FileError);
        MessageBox(res::kFlashReceiveFileOpenError);
        return false;
    }
    return true;
}
