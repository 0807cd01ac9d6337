#include "protocol/flash_transfer.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "link/serial_link.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "res/texts.h"

namespace protocol {
namespace {

void PutBigEndian32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

std::string ProgressLine(uint32_t piece, uint32_t count) {
    char line[48];
    std::snprintf(line, sizeof line, "Transfer [%u/%u]", piece, count);
    return line;
}

// One run of the pieces: the request, and where the log and the steps go.
class FlashRun {
public:
    FlashRun(SerialLink& link, LogSink& log, const FlashRequest& request, FlashSteps& steps)
        : m_link(link), m_log(log), m_request(request), m_steps(steps) {}

    Outcome Run() {
        const uint32_t count = FlashPieceCount(m_request.total);
        for (uint32_t k = 0; k < count; ++k) {
            if (const Ending ending = RunPiece(k, count); ending != Ending::Complete) return EndedWith(ending, k + 1, count);
            m_steps.BetweenSteps();
        }
        return Completed(count);
    }

private:
    Ending RunPiece(uint32_t index, uint32_t count) {
        const uint32_t offset = index * kFlashPieceSize;
        const uint32_t size = std::min(kFlashPieceSize, m_request.total - offset);
        m_log.AppendLog(ProgressLine(index + 1, count));
        m_steps.StartPiece(index + 1);
        const Addressing addressing{m_request.set ? '!' : '?', m_request.id};
        // The address wraps in 32 bits, as the unit reads it.
        const std::string line = CommandLine(addressing, FlashPieceArguments(m_request.address + offset, size));
        m_link.SendData(reinterpret_cast<const uint8_t*>(line.data()), static_cast<uint32_t>(line.size()));
        m_steps.BetweenSteps();
        std::string reply;
        if (!ReadReplyAndLog(m_link, m_log, &reply, kReplyLimitMs)) return Ending::LineFailure;
        m_steps.BetweenSteps();
        if (!IsGoAhead(reply, m_request.id)) {
            m_log.AppendLog(kResponseError);
            return Ending::Refused;
        }
        return m_request.set ? SendPiece(offset, size) : ReceivePiece(size);
    }

    Ending SendPiece(uint32_t offset, uint32_t size) {
        platform::DebugOutput("Data send.");
        m_steps.BeginPayload();
        const int sent = m_link.SendData(m_request.image + offset, size);
        m_steps.EndPayload();
        if (sent != 1) {
            m_log.AppendLog(kDataSendError);
            return Ending::LineFailure;
        }
        platform::DebugOutput("Data send complete.");
        std::string reply;
        if (!ReadReplyAndLog(m_link, m_log, &reply, kFlashPieceLimitMs)) return Ending::LineFailure;
        // The log adds no line for a piece the unit did not take, but the
        // transfer has ended without it: the image is not in the flash.
        return IsGoAhead(reply, m_request.id) ? Ending::Complete : Ending::Refused;
    }

    Ending ReceivePiece(uint32_t size) {
        // A piece that does not come complete ends the transfer: skipping it
        // would leave a file whose later pieces sit at the wrong offsets, and
        // its late bytes would be read as the next reply. The file keeps the
        // pieces before it.
        m_steps.BeginPayload();
        const int received = m_link.ReadBytes(m_request.buffer, size, kFlashPieceLimitMs);
        m_steps.EndPayload();
        if (received != 0) {
            m_log.AppendLog(kReceiveError);
            return Ending::LineFailure;
        }
        m_log.AppendLog(kDataReceived);
        return m_request.file->Append(m_request.buffer, size) ? Ending::Complete : Ending::FileError;
    }

    SerialLink& m_link;
    LogSink& m_log;
    const FlashRequest& m_request;
    FlashSteps& m_steps;
};

}  // namespace

bool HasLengthPrefix(std::string_view path) { return path.size() >= 4 && path.substr(path.size() - 4) == ".rbf"; }

uint64_t ImageLength(std::string_view path, uint64_t fileLength) {
    return fileLength + (HasLengthPrefix(path) ? kLengthPrefixSize : 0);
}

std::string FlashPieceArguments(uint32_t address, uint32_t size) {
    char arguments[40];
    std::snprintf(arguments, sizeof arguments, "IFL %06X %u", address, size);
    return arguments;
}

uint32_t FlashPieceCount(uint32_t total) {
    return static_cast<uint32_t>((static_cast<uint64_t>(total) + kFlashPieceSize - 1) / kFlashPieceSize);
}

ImageStatus LoadFlashImage(const std::string& path, uint8_t* buffer, uint32_t* total) {
    *total = 0;
    const uint32_t prefix = HasLengthPrefix(path) ? kLengthPrefixSize : 0;
    const int fd = platform::OpenFileForReading(path);
    if (fd < 0) return ImageStatus::CannotOpen;
    const std::optional<uint64_t> size = platform::OpenFileSize(fd);
    const uint64_t length = size.value_or(0);
    if (length + prefix > kFlashImageLimit) {
        platform::CloseFile(fd);
        return ImageStatus::TooLarge;
    }
    const bool read = size.has_value() && ReadExactly(fd, buffer + prefix, length);
    platform::CloseFile(fd);
    if (!read) return ImageStatus::CannotRead;
    if (prefix != 0) PutBigEndian32(buffer, static_cast<uint32_t>(length));
    *total = static_cast<uint32_t>(length) + prefix;
    // An empty image has no piece to carry: refused rather than sent as a
    // command that moves nothing.
    return *total == 0 ? ImageStatus::Empty : ImageStatus::Ok;
}

std::string ImageStatusText(ImageStatus status) {
    switch (status) {
        case ImageStatus::Ok: return {};
        case ImageStatus::CannotOpen: return std::string(res::kFlashFileOpenError);
        case ImageStatus::CannotRead: return std::string(res::kFlashFileReadError);
        case ImageStatus::Empty: return std::string(res::kFlashNothingToTransfer);
        case ImageStatus::TooLarge: break;
    }
    char text[64];
    std::snprintf(text, sizeof text, res::kFlashFileSizeFormat, kFlashImageLimit / 1048576.0);
    return text;
}

Outcome RunFlashTransfer(SerialLink& link, LogSink& log, const FlashRequest& request, FlashSteps& steps) {
    FlashRun run(link, log, request, steps);
    return run.Run();
}

}  // namespace protocol
