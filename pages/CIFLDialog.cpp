#include "pages/CIFLDialog.h"

#include <cstdio>

#include "link/serial_link.h"
#include "pages/flash_progress.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "res/texts.h"

namespace {

constexpr uint32_t kPrefixLength = 4;

void PutBigEndian32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

std::string ProgressLine(uint32_t piece, uint32_t count) {
    char line[48];
    std::snprintf(line, sizeof line, "Transfer [%u/%u]", piece, count);
    return line;
}

}  // namespace

bool HasLengthPrefix(const std::string& path) {
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".rbf") == 0;
}

std::string FlashPieceArguments(uint32_t address, uint32_t size) {
    char arguments[40];
    std::snprintf(arguments, sizeof arguments, "IFL %06X %u", address, size);
    return arguments;
}

void CIFLDialog::DoDataExchange(toolkit::DataExchange& dx) {
    dx.Bind(1049, m_address);
    dx.Bind(1050, m_size);
    dx.Bind(1025, m_sendFile);
    dx.Bind(1027, m_receiveFile);
}

std::optional<std::string> CIFLDialog::ReadsOtherwise(int control) {
    const bool address = control == 1049;
    const toolkit::Edit* edit = address ? m_address : control == 1050 ? m_size : nullptr;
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
    m_sentLength = 0;
    if (m_app == nullptr || Host() == nullptr || m_address == nullptr || m_size == nullptr) return;
    m_app->ClearReceiveRing();
    Transfer t;
    t.addressing = ReadAddressing();
    t.set = protocol::IsSet(t.addressing.modeMark);
    t.address = protocol::ParseHex32(m_address->GetWindowText());
    if (t.set ? !PrepareImage(&t.total) : !PrepareReceiveFile(t)) return;
    if (t.set) m_sentLength = t.total;
    protocol::Outcome outcome = RunPieces(t);
    outcome.ending = FinishReceiveFile(t.file, outcome.ending, res::kFlashReceiveFileWriteError);
    SetOutcome(outcome);
}

bool CIFLDialog::PrepareImage(uint32_t* total) {
    const std::string path = m_sendFile->GetWindowText();
    const uint32_t prefix = HasLengthPrefix(path) ? kPrefixLength : 0;
    SetOutcome(Ending::FileError);  // until the image is in memory
    const int fd = platform::OpenFileForReading(path);
    if (fd < 0) {
        MessageBox(res::kFlashFileOpenError);
        return false;
    }
    const std::optional<uint64_t> size = platform::OpenFileSize(fd);
    const bool sized = size.has_value();
    const uint64_t length = size.value_or(0);
    if (length + prefix > kImageSize) {
        platform::CloseFile(fd);
        char text[64];
        std::snprintf(text, sizeof text, res::kFlashFileSizeFormat, kImageSize / 1048576.0);
        MessageBox(text);
        return false;
    }
    const bool read = sized && protocol::ReadExactly(fd, m_image.data() + prefix, length);
    platform::CloseFile(fd);
    if (!read) {
        MessageBox(res::kFlashFileReadError);
        return false;
    }
    if (prefix != 0) PutBigEndian32(m_image.data(), static_cast<uint32_t>(length));
    *total = static_cast<uint32_t>(length) + prefix;
    // An empty image has no piece to carry: refused rather than sent as a
    // command that moves nothing.
    if (*total == 0) {
        SetOutcome(Ending::NotStarted);
        MessageBox(res::kFlashNothingToTransfer);
    }
    return *total != 0;
}

bool CIFLDialog::PrepareReceiveFile(Transfer& t) {
    t.total = protocol::ParseDecimal32(m_size->GetWindowText());
    if (t.total == 0) {  // checked first, so an existing file is not emptied for nothing
        MessageBox(res::kFlashNothingToTransfer);
        return false;
    }
    if (!t.file.Open(m_receiveFile->GetWindowText())) {
        SetOutcome(Ending::FileError);
        MessageBox(res::kFlashReceiveFileOpenError);
        return false;
    }
    return true;
}

protocol::Outcome CIFLDialog::RunPieces(Transfer& t) {
    const uint32_t count = static_cast<uint32_t>((static_cast<uint64_t>(t.total) + kPieceSize - 1) / kPieceSize);
    FlashProgress progress(*m_app, t.total, count, t.set);
    m_progress = &progress;
    protocol::Outcome outcome = protocol::Completed(count);
    for (uint32_t k = 0; k < count; ++k) {
        if (const Ending ending = RunPiece(t, k, count); ending != Ending::Complete) {
            outcome = protocol::EndedWith(ending, k + 1, count);
            break;
        }
        Pump();
    }
    m_progress = nullptr;
    return outcome;
}

CIFLDialog::Ending CIFLDialog::RunPiece(Transfer& t, uint32_t index, uint32_t count) {
    const uint32_t offset = index * kPieceSize;
    const uint32_t size = std::min(kPieceSize, t.total - offset);
    AppendLog(ProgressLine(index + 1, count));
    m_progress->StartPiece(index + 1);
    const std::string line =
        protocol::CommandLine(t.addressing, FlashPieceArguments(t.address + offset, size));  // wraps in 32 bits
    m_app->SendData(reinterpret_cast<const uint8_t*>(line.data()), static_cast<uint32_t>(line.size()));
    Pump();
    std::string reply;
    if (!protocol::ReadReplyAndLog(*m_app, *Host(), &reply, protocol::kReplyLimitMs)) return Ending::LineFailure;
    Pump();
    if (!protocol::IsGoAhead(reply, t.addressing.id)) {
        AppendLog(protocol::kResponseError);
        return Ending::Refused;
    }
    return t.set ? SendPiece(t, offset, size) : ReceivePiece(t, size);
}

CIFLDialog::Ending CIFLDialog::SendPiece(const Transfer& t, uint32_t offset, uint32_t size) {
    platform::DebugOutput("Data send.");
    m_progress->BeginPayload();
    const int sent = m_app->SendData(m_image.data() + offset, size);
    m_progress->EndPayload();
    if (sent != 1) {
        AppendLog(protocol::kDataSendError);
        return Ending::LineFailure;
    }
    platform::DebugOutput("Data send complete.");
    std::string reply;
    if (!protocol::ReadReplyAndLog(*m_app, *Host(), &reply, kPieceLimitMs)) return Ending::LineFailure;
    // The log adds no line for a piece the unit did not take, but the
    // transfer has ended without it: the image is not in the flash.
    return protocol::IsGoAhead(reply, t.addressing.id) ? Ending::Complete : Ending::Refused;
}

CIFLDialog::Ending CIFLDialog::ReceivePiece(Transfer& t, uint32_t size) {
    // A piece that does not come complete ends the transfer: skipping it
    // would leave a file whose later pieces sit at the wrong offsets, and
    // its late bytes would be read as the next reply. The file keeps the
    // pieces before it.
    m_progress->BeginPayload();
    const int received = m_app->ReadBytes(m_image.data(), size, kPieceLimitMs);
    m_progress->EndPayload();
    if (received != 0) {
        AppendLog(protocol::kReceiveError);
        return Ending::LineFailure;
    }
    AppendLog(protocol::kDataReceived);
    return t.file.Append(m_image.data(), size) ? Ending::Complete : Ending::FileError;
}

void CIFLDialog::Pump() const { toolkit::CurrentFrontend().PumpMessages(); }
