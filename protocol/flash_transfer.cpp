#include "protocol/flash_transfer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include "link/serial_link.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/tick.h"
#include "protocol/presence.h"
#include "res/commands.h"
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

// While a payload comes in: gives it up once no byte of it has come for
// more than the stall limit, so that a unit that stops in the middle of a
// payload costs that long and not the piece's whole limit. Installed on the
// link for the payload only; every call goes on to the activity it stands
// in front of (the progress, the request to end), and the link calls it in
// short intervals while the reader waits.
class PayloadStallWatch final : public LinkActivity {
public:
    PayloadStallWatch(SerialLink& link, uint32_t limitMs)
        : m_link(link),
          m_limitMs(limitMs),
          m_outer(limitMs != 0 ? link.SetActivity(this) : nullptr),
          m_lastMoved(platform::GetTickCount()) {}
    ~PayloadStallWatch() override {
        if (m_limitMs != 0) m_link.SetActivity(m_outer);
    }
    PayloadStallWatch(const PayloadStallWatch&) = delete;
    PayloadStallWatch& operator=(const PayloadStallWatch&) = delete;

    bool OnLinkActivity(uint32_t moved) override {
        if (m_outer != nullptr && !m_outer->OnLinkActivity(moved)) return false;
        const uint32_t now = platform::GetTickCount();
        if (moved != 0) m_lastMoved = now;
        m_stalled = platform::TicksSince(m_lastMoved, now) > m_limitMs;
        return !m_stalled;
    }
    bool Stalled() const { return m_stalled; }

private:
    SerialLink& m_link;
    const uint32_t m_limitMs;
    LinkActivity* const m_outer;
    uint32_t m_lastMoved;
    bool m_stalled = false;
};

std::string StallLine(uint32_t limitMs) {
    char line[64];
    std::snprintf(line, sizeof line, "The payload stalled: no byte for %g s.", limitMs / 1000.0);
    return line;
}

// How long the port's monitor may take to notice a line that is gone.
constexpr uint32_t kLineVerdictMs = 100;
// How often a reconnect's wait looks for the request to end.
constexpr uint32_t kStopLookMs = 50;

// "connect 2, after 1 s: ", the start of a reconnect's try line.
std::string ConnectLine(uint32_t attempt, uint32_t waitMs) {
    char line[64];
    std::snprintf(line, sizeof line, "connect %u, after %g s: ", attempt, waitMs / 1000.0);
    return line;
}

// One run of the pieces: the request, and where the log and the steps go.
class FlashRun {
public:
    FlashRun(SerialLink& link, LogSink& log, const FlashRequest& request, FlashSteps& steps)
        : m_link(link), m_log(log), m_request(request), m_steps(steps) {}

    Outcome Run() {
        const uint32_t count = FlashPieceCount(m_request.total);
        const uint32_t last = m_request.lastPiece == 0 ? count : std::min(m_request.lastPiece, count);
        for (uint32_t k = std::max(m_request.firstPiece, 1u); k <= last; ++k) {
            if (const Ending ending = RunPieceWithRetries(k, count); ending != Ending::Complete) {
                return Counted(EndedWith(ending, k, count));
            }
            m_steps.BetweenSteps();
        }
        return Counted(Completed(count));
    }

private:
    Outcome Counted(Outcome outcome) const {
        outcome.retries = m_retries;
        outcome.reconnects = m_reconnects;
        return outcome;
    }

    // A piece the line or the unit let down is tried again while retries
    // are left and the line comes back in step; a file that cannot take a
    // piece is no matter for the line.
    Ending RunPieceWithRetries(uint32_t piece, uint32_t count) {
        Ending ending = RunPiece(piece - 1, count);
        while (m_retries < m_request.retries && !m_steps.Stopping() && Retryable(ending)) {
            const std::string prefix = RetryPrefix(m_retries + 1, piece, count);
            if (!LineBack(ending, prefix)) return Heeded(ending);
            m_log.AppendLog(prefix + "the piece failed; bringing the line back in step");
            if (!Resync(m_link, m_log, m_request.id, prefix, m_steps)) {
                if (!ConnectionWentAgain()) return Heeded(ending);
                // The retry is spent; the next one connects again.
                ++m_retries;
                ending = Ending::LineFailure;
                continue;
            }
            ++m_retries;
            m_steps.Retrying(piece, m_retries);
            m_log.AppendLog(prefix + "sending the piece again");
            ending = RunPiece(piece - 1, count);
        }
        return Heeded(ending);
    }

    // A wait that the request to end gave up comes back from the link as a
    // line failure; the piece ended because of the request.
    Ending Heeded(Ending ending) {
        return ending == Ending::LineFailure && m_steps.Stopping() ? Ending::Stopped : ending;
    }

    // The line or the unit let the piece down.
    static bool Retryable(Ending ending) { return ending == Ending::Refused || ending == Ending::LineFailure; }

    // The line the retry goes on: the one that is still there, or a new
    // connection of a port over the network whose line is gone. A local
    // port that has found its line gone (an adapter pulled out, a hang-up)
    // stays so, and the job ends there.
    bool LineBack(Ending ending, const std::string& prefix) {
        if (ending != Ending::LineFailure || LineStillThere()) return true;  // a refusal: the unit answered
        return m_steps.CanReconnect() && Reconnected(prefix);
    }

    // A new connection that went again while the line was brought back in
    // step (a server that accepted and then closed it).
    bool ConnectionWentAgain() {
        return !m_steps.Stopping() && !m_link.LineFailure().empty() && m_steps.CanReconnect();
    }

    // Connects again, each try after a wait twice the one before, until a
    // try succeeds, the next would start past the bound, or the request to
    // end comes.
    bool Reconnected(const std::string& prefix) {
        m_log.AppendLog(prefix + "the connection is gone (" + m_link.LineFailure() + "); connecting again");
        const uint32_t start = platform::GetTickCount();
        uint32_t waitMs = kReconnectFirstWaitMs;
        for (uint32_t attempt = 1;; ++attempt) {
            if (platform::TicksSince(start, platform::GetTickCount()) + waitMs > kReconnectBoundMs) {
                m_log.AppendLog(prefix + "the connection did not come back; the piece is not sent again");
                return false;
            }
            if (!PauseUnlessStopping(waitMs)) break;
            std::string problem;
            const bool connected = m_steps.Reconnect(&problem);
            m_log.AppendLog(prefix + ConnectLine(attempt, waitMs) + (connected ? "connected" : problem));
            if (connected) {
                ++m_reconnects;
                return true;
            }
            if (m_steps.Stopping()) break;  // the request to end gave the connect up
            waitMs = std::min(2 * waitMs, kReconnectLongestWaitMs);
        }
        m_log.AppendLog(prefix + "stopped");
        return false;
    }

    // Waits `ms` on the program's clock in short slices; false as soon as
    // the request to end has come.
    bool PauseUnlessStopping(uint32_t ms) {
        const uint32_t start = platform::GetTickCount();
        for (;;) {
            if (m_steps.Stopping()) return false;
            const uint32_t waited = platform::TicksSince(start, platform::GetTickCount());
            if (waited >= ms) return true;
            platform::Sleep(std::min(ms - waited, kStopLookMs));
        }
    }

    // A send that fails on a line that is gone is seen by this thread before
    // the port's monitor has said so: the monitor is given a moment, in a
    // read of what the line still brings, which ends at once once it has.
    // A byte it takes would be dropped by the resync anyway.
    bool LineStillThere() {
        if (!m_link.LineFailure().empty()) return false;
        uint8_t byte = 0;
        m_link.ReadBytes(&byte, 1, kLineVerdictMs);
        return m_link.LineFailure().empty();
    }

    std::string RetryPrefix(uint32_t retry, uint32_t piece, uint32_t count) const {
        return "Retry " + std::to_string(retry) + "/" + std::to_string(m_request.retries) + " of piece " +
               std::to_string(piece) + "/" + std::to_string(count) + ": ";
    }

    Ending RunPiece(uint32_t index, uint32_t count) {
        // A piece at full speed can pass without one wait long enough for
        // the link to ask its activity: the request to end is looked at here.
        if (m_steps.Stopping()) return Ending::Stopped;
        m_piece = index + 1;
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
        int received = -2;
        bool stalled = false;
        {
            PayloadStallWatch watch(m_link, m_request.stallLimitMs);
            received = m_link.ReadBytes(m_request.buffer, size, kFlashPieceLimitMs);
            stalled = watch.Stalled();
        }
        m_steps.EndPayload();
        if (received != 0) {
            m_log.AppendLog(kReceiveError);
            if (stalled) m_log.AppendLog(StallLine(m_request.stallLimitMs));
            return Ending::LineFailure;
        }
        m_log.AppendLog(kDataReceived);
        return m_request.sink->TakePiece(m_piece, m_request.buffer, size) ? Ending::Complete : Ending::FileError;
    }

    SerialLink& m_link;
    LogSink& m_log;
    const FlashRequest& m_request;
    FlashSteps& m_steps;
    uint32_t m_piece = 0;    // the piece on the way, from 1
    uint32_t m_retries = 0;  // pieces tried again so far
    uint32_t m_reconnects = 0;  // connections made again so far
};

enum class LineState { Quiet, Busy, Gone, Stopping };

// Reads what the line still carries until it has been quiet for kQuietMs
// (at most kQuietBoundMs). A line that is gone (a hang-up, an adapter
// pulled out) ends the read at once, and is then known to the link: the
// port's monitor has said so by the time a piece's send that failed with
// it could be tried again, so it is asked here rather than before.
LineState WaitForQuietLine(SerialLink& link, FlashSteps& steps) {
    const uint32_t start = platform::GetTickCount();
    uint8_t byte = 0;
    while (!steps.Stopping()) {
        // -2: nothing for the whole wait, or a reader that was given up.
        if (link.ReadBytes(&byte, 1, kQuietMs) != 0) {
            if (steps.Stopping()) break;
            return link.LineFailure().empty() ? LineState::Quiet : LineState::Gone;
        }
        if (platform::GetTickCount() - start >= kQuietBoundMs) return LineState::Busy;
    }
    return LineState::Stopping;
}

std::string QuietLineFailure(LineState state) {
    switch (state) {
        case LineState::Busy: return "the line does not go quiet";
        case LineState::Gone: return "the line is gone; the piece is not sent again";
        case LineState::Stopping: return "stopped";
        case LineState::Quiet: break;
    }
    return {};
}

// The log line of the resync's ask number `ask`, naming the command it asks with.
std::string AskingLine(const std::string& prefix, uint32_t ask) {
    std::string line = prefix + "asking the unit (";
    line += res::kModelNameCode;
    line += "), ";
    line += std::to_string(ask);
    line += " of ";
    line += std::to_string(kResyncAsks);
    return line;
}

bool AskWhoIsThere(SerialLink& link, LogSink& log, char id) {
    if (!SendModelNameAsk(link, id)) {
        log.AppendLog(kDataSendError);
        return false;
    }
    std::string reply;
    return ReadReplyAndLog(link, log, &reply) && IsReplyFrom(reply, id);
}

}  // namespace

bool HasLengthPrefix(std::string_view path) { return path.size() >= 4 && path.substr(path.size() - 4) == ".rbf"; }

uint64_t ImageLength(std::string_view path, uint64_t fileLength) {
    return fileLength + (HasLengthPrefix(path) ? kLengthPrefixSize : 0);
}

std::string FlashPieceArguments(uint32_t address, uint32_t size) {
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, " %06X %u", address, size);
    std::string arguments(res::kFlashCode);
    arguments += numbers;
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

bool IsReplyFrom(std::string_view reply, char id) {
    if (reply.size() < 2 || reply[0] != '@') return false;
    const auto tell = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return tell(reply[1]) == tell(id) && (reply.size() == 2 || reply[2] == ' ');
}

bool Resync(SerialLink& link, LogSink& log, char id, const std::string& prefix, FlashSteps& steps) {
    log.AppendLog(prefix + "waiting for a quiet line");
    if (const LineState state = WaitForQuietLine(link, steps); state != LineState::Quiet) {
        log.AppendLog(prefix + QuietLineFailure(state));
        return false;
    }
    for (uint32_t ask = 1; ask <= kResyncAsks && !steps.Stopping(); ++ask) {
        log.AppendLog(AskingLine(prefix, ask));
        if (AskWhoIsThere(link, log, id)) return true;
    }
    log.AppendLog(prefix + (steps.Stopping() ? "stopped" : "the unit does not answer"));
    return false;
}

Outcome RunFlashTransfer(SerialLink& link, LogSink& log, const FlashRequest& request, FlashSteps& steps) {
    FlashRun run(link, log, request, steps);
    return run.Run();
}

}  // namespace protocol
