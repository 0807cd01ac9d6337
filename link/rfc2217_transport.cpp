// The transport of an rfc2217:// port: Telnet with the COM Port Control
// Option (telnet_codec.h) over another transport, the raw TCP connection
// of the host. The same code on every host.
//
// Open connects, offers the options and, once the server has agreed to the
// COM port option, sets the line as a local port is set and purges the
// server's buffers, with a question last whose answer tells that the
// server has dealt with every request before it (each wait at most 2 s). A
// request left unanswered (ser2net on a pseudo-terminal does not answer
// DTR and RTS), or a server that takes no line settings at all, is told
// once as a port note, and the port works on. A server that closes the
// connection meanwhile fails the open, told with the text it sent.
//
// The port above sees only the line's bytes: what the server sends is
// decoded into a buffer of its own, negotiation answered on the way, and a
// wait that brought only negotiation goes on waiting. Writes double each
// 0xFF; the count a write returns is of the line's bytes, and a 0xFF of
// which the connection took only the first half is not counted: its second
// half goes first in the next write (counted as queued output meanwhile),
// which takes that 0xFF then.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "link/network_problems.h"
#include "link/port_notes.h"
#include "link/telnet_codec.h"
#include "link/transport_factory.h"
#include "platform/debug_output.h"
#include "platform/system_error.h"
#include "platform/termination.h"
#include "platform/tick.h"

namespace {

// How long Open waits for the server's agreement, and then for the answers
// to the line settings.
constexpr uint32_t kNegotiationLimitMs = 2000;
constexpr uint32_t kNegotiationSliceMs = 50;
// The decoded bytes held for the port at most; the rest waits in the connection.
constexpr size_t kLargestHeld = 65536;
// The line's bytes encoded in one write at most.
constexpr uint32_t kLargestChunk = 16384;
constexpr size_t kReadPiece = 4096;
constexpr size_t kLongestOpeningText = 80;

class Rfc2217Transport final : public Transport {
public:
    explicit Rfc2217Transport(std::unique_ptr<Transport> inner) : m_inner(std::move(inner)) {}

    PortError Open(const std::string& device, const Dcb& dcb) override;
    bool IsOpen() const override { return m_inner->IsOpen(); }
    PortError Close() override { return m_inner->Close(); }
    PortError ReadStatus(PortStatus* status) override;
    PortError WaitForEvent(uint32_t ms, PortWait* outcome) override;
    PortError WaitForWake(uint32_t ms, bool* woken) override { return m_inner->WaitForWake(ms, woken); }
    void EndWaits() override { m_inner->EndWaits(); }
    PortError Wake() override { return m_inner->Wake(); }
    PortError Read(uint8_t* buffer, uint32_t length, uint32_t* count) override;
    uint32_t ReceiveCount() override;
    uint32_t LargestWrite() const override { return m_inner->LargestWrite(); }
    PortError Write(const uint8_t* buffer, uint32_t length, uint32_t* count, const WhileWaiting& whileWaiting,
                    int intervalMs, bool* gaveUp) override;
    PortError WaitWritable(const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp) override {
        return m_inner->WaitWritable(whileWaiting, intervalMs, gaveUp);
    }
    PortError OutputQueued(uint32_t* queued) override;
    PortError DrainOutput() override { return m_inner->DrainOutput(); }
    bool IsPseudoTerminal() const override { return false; }
    PortError DiscardInput() override;

private:
    PortError Negotiate(const std::string& device, const Dcb& dcb);
    // Waits until `settled` says so, the limit has passed (no failure), or
    // the connection fails; what comes of the line meanwhile is dropped
    // (Open flushes the line).
    template <class Settled>
    PortError AwaitServer(Settled settled);
    // The text among the line bytes dropped while opening, for a server
    // that closes the connection; tells why the open failed.
    void KeepOpeningText();
    void TellOpeningProblem(const std::string& device, PortError error);

    // Decodes what the connection holds, as long as the held bytes are
    // under their limit; answers go out. Call with m_readLock held.
    PortError Pump();
    // Control bytes to go out before any further line byte.
    void QueueControl(const std::vector<uint8_t>& bytes);
    // Sends the queued control bytes if no write is under way; a write
    // sends them first otherwise.
    void SendControlSoon();
    // Hands m_pending to the connection. Call with m_writeLock held.
    PortError FlushPending(const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp);

    std::unique_ptr<Transport> m_inner;
    std::atomic<bool> m_lineControl{false};  // the server took the COM port option
    std::string m_openingText;

    std::mutex m_readLock;  // the codec, the held bytes, the flags, reads of the connection
    TelnetClient m_client;
    std::vector<uint8_t> m_held;
    size_t m_heldStart = 0;
    uint32_t m_flags = 0;

    std::mutex m_controlLock;  // control bytes waiting for the write side
    std::vector<uint8_t> m_control;

    std::mutex m_writeLock;  // writes to the connection
    std::vector<uint8_t> m_pending;  // control bytes, or the second half of a doubled 0xFF, not yet sent
    bool m_halfSent = false;         // that half is of the 0xFF that the next write starts with
    std::vector<uint8_t> m_encoded;
    std::atomic<uint32_t> m_pendingCount{0};
};

size_t Held(const std::vector<uint8_t>& held, size_t start) { return held.size() - start; }

}  // namespace

std::unique_ptr<Transport> MakeRfc2217Transport(std::unique_ptr<Transport> connection) {
    return std::make_unique<Rfc2217Transport>(std::move(connection));
}

// ---------------------------------------------------------------- open

PortError Rfc2217Transport::Open(const std::string& device, const Dcb& dcb) {
    if (m_inner->IsOpen()) return m_inner->Open(device, dcb);  // the inner one's "busy"
    m_client = TelnetClient();
    m_held.clear();
    m_heldStart = 0;
    m_flags = 0;
    m_control.clear();
    m_pending.clear();
    m_halfSent = false;
    m_pendingCount.store(0);
    m_lineControl.store(false);
    m_openingText.clear();
    if (const PortError error = m_inner->Open(device, dcb); error != kPortOk) return error;
    const PortError error = Negotiate(device, dcb);
    if (error != kPortOk) {
        TellOpeningProblem(device, error);
        m_inner->Close();
    }
    return error;
}

void Rfc2217Transport::KeepOpeningText() {
    // A server that refuses the client says why in a line of text before
    // it closes (ser2net: "Port already in use").
    for (size_t i = m_heldStart; i < m_held.size() && m_openingText.size() < kLongestOpeningText; ++i) {
        const uint8_t byte = m_held[i];
        if (byte >= 0x20 && byte < 0x7F) m_openingText.push_back(static_cast<char>(byte));
    }
    m_held.clear();
    m_heldStart = 0;
}

void Rfc2217Transport::TellOpeningProblem(const std::string& device, PortError error) {
    const std::string reason = m_openingText.empty()
                                   ? device + ": the connection failed while the line was being set (" +
                                         platform::SystemErrorText(HostCode(error)) + ")"
                                   : device + ": the server closed the connection: " + m_openingText;
    platform::DebugOutput(reason);
    NoteNetworkProblem(device, reason);
}

PortError Rfc2217Transport::Negotiate(const std::string& device, const Dcb& dcb) {
    QueueControl(m_client.Offers());
    PortError error = AwaitServer([this] { return m_client.ComPortAgreed() || m_client.ComPortRefused(); });
    if (error != kPortOk) return error;
    if (!m_client.ComPortAgreed()) {
        TellPortNote(device + ": the server takes no line settings (it did not agree to the COM port option);"
                              " the line stays as the server has set it");
        return kPortOk;
    }
    m_lineControl.store(true);
    QueueControl(m_client.LineSettings(dcb));
    error = AwaitServer([this] { return m_client.SettingsSettled(); });
    if (error != kPortOk) return error;
    if (const std::string unanswered = m_client.Unanswered(); !unanswered.empty()) {
        TellPortNote(device + ": the server did not answer the request for " + unanswered + "; going on without");
    }
    return kPortOk;
}

template <class Settled>
PortError Rfc2217Transport::AwaitServer(Settled settled) {
    const uint32_t start = platform::GetTickCount();
    for (;;) {
        SendControlSoon();
        {
            const std::lock_guard<std::mutex> hold(m_readLock);
            if (const PortError error = Pump(); error != kPortOk) return error;
            KeepOpeningText();
            if (settled()) return kPortOk;
        }
        // Ctrl+C gives up the server's answers as it gives up a connect.
        if (platform::PendingTermination() != 0) return ConnectGivenUpError();
        const uint32_t spent = platform::TicksSince(start, platform::GetTickCount());
        if (spent >= kNegotiationLimitMs) return kPortOk;
        PortWait outcome = PortWait::TimedOut;
        const uint32_t slice = std::min(kNegotiationSliceMs, kNegotiationLimitMs - spent);
        if (const PortError error = m_inner->WaitForEvent(slice, &outcome); error != kPortOk) return error;
    }
}

// ---------------------------------------------------------------- reading

PortError Rfc2217Transport::Pump() {
    uint8_t piece[kReadPiece];
    if (m_heldStart >= kLargestHeld) {
        m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(m_heldStart));
        m_heldStart = 0;
    }
    while (Held(m_held, m_heldStart) < kLargestHeld) {
        uint32_t count = 0;
        if (const PortError error = m_inner->Read(piece, sizeof piece, &count); error != kPortOk) return error;
        if (count == 0) break;
        if (m_heldStart == m_held.size()) {
            m_held.clear();
            m_heldStart = 0;
        }
        m_client.Receive(piece, count, &m_held);
    }
    m_flags |= m_client.TakeErrorFlags();
    if (std::vector<uint8_t> answers = m_client.TakeAnswers(); !answers.empty()) QueueControl(answers);
    return kPortOk;
}

PortError Rfc2217Transport::ReadStatus(PortStatus* status) {
    PortStatus connection;
    if (const PortError error = m_inner->ReadStatus(&connection); error != kPortOk) return error;
    {
        const std::lock_guard<std::mutex> hold(m_readLock);
        if (const PortError error = Pump(); error != kPortOk) return error;
        status->waiting = static_cast<uint32_t>(Held(m_held, m_heldStart));
        status->errorFlags = std::exchange(m_flags, 0u) | connection.errorFlags;
    }
    SendControlSoon();
    return kPortOk;
}

uint32_t Rfc2217Transport::ReceiveCount() {
    uint32_t count = 0;
    {
        const std::lock_guard<std::mutex> hold(m_readLock);
        // A failed look counts as none; the next ReadStatus tells it.
        if (Pump() == kPortOk) count = static_cast<uint32_t>(Held(m_held, m_heldStart));
    }
    SendControlSoon();
    return count;
}

PortError Rfc2217Transport::WaitForEvent(uint32_t ms, PortWait* outcome) {
    if (m_lostEvent.StillLost([this] { return ReceiveCount(); })) return WaitAfterLostEvent(ms, outcome);
    const uint32_t limit = m_lostEvent.WaitLimit(ms);
    const uint32_t start = platform::GetTickCount();
    for (;;) {
        const uint32_t held = ReceiveCount();
        {
            const std::lock_guard<std::mutex> hold(m_readLock);
            if (held != 0 || m_flags != 0) break;
        }
        const uint32_t spent = platform::TicksSince(start, platform::GetTickCount());
        if (limit != UINT32_MAX && spent >= limit) {
            *outcome = PortWait::TimedOut;
            return kPortOk;
        }
        PortWait connection = PortWait::TimedOut;
        const uint32_t left = limit == UINT32_MAX ? limit : limit - spent;
        if (const PortError error = m_inner->WaitForEvent(left, &connection); error != kPortOk) return error;
        if (connection != PortWait::Event) {
            *outcome = connection;
            return kPortOk;
        }
        // Bytes came: the line's, or only negotiation (then the wait goes on).
    }
    return EventCame(ms, outcome);
}

PortError Rfc2217Transport::Read(uint8_t* buffer, uint32_t length, uint32_t* count) {
    *count = 0;
    {
        const std::lock_guard<std::mutex> hold(m_readLock);
        if (Held(m_held, m_heldStart) == 0) {
            if (const PortError error = Pump(); error != kPortOk) return error;
        }
        const size_t n = std::min<size_t>(length, Held(m_held, m_heldStart));
        std::copy_n(m_held.begin() + static_cast<std::ptrdiff_t>(m_heldStart), n, buffer);
        m_heldStart += n;
        *count = static_cast<uint32_t>(n);
    }
    SendControlSoon();
    return kPortOk;
}

PortError Rfc2217Transport::DiscardInput() {
    if (!m_inner->IsOpen()) return kPortOk;
    {
        const std::lock_guard<std::mutex> hold(m_readLock);
        // What the connection holds is decoded, not dropped: it may hold
        // the server's answers and notifications.
        do {
            m_held.clear();
            m_heldStart = 0;
            if (const PortError error = Pump(); error != kPortOk) return error;
        } while (!m_held.empty());
        m_held.clear();
        m_heldStart = 0;
    }
    // And what the server still holds of the line, where it takes line control.
    if (m_lineControl.load()) QueueControl(TelnetClient::PurgeReceived());
    SendControlSoon();
    return kPortOk;
}

// ---------------------------------------------------------------- writing

void Rfc2217Transport::QueueControl(const std::vector<uint8_t>& bytes) {
    const std::lock_guard<std::mutex> hold(m_controlLock);
    m_control.insert(m_control.end(), bytes.begin(), bytes.end());
}

void Rfc2217Transport::SendControlSoon() {
    {
        const std::lock_guard<std::mutex> hold(m_controlLock);
        if (m_control.empty() && m_pendingCount.load() == 0) return;
    }
    std::unique_lock<std::mutex> writing(m_writeLock, std::try_to_lock);
    if (!writing.owns_lock()) return;  // the write under way sends them first
    bool gaveUp = false;
    // A failure here is the line's: the monitor's next look tells it.
    (void)FlushPending({}, 0, &gaveUp);
}

PortError Rfc2217Transport::FlushPending(const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp) {
    {
        const std::lock_guard<std::mutex> hold(m_controlLock);
        m_pending.insert(m_pending.end(), m_control.begin(), m_control.end());
        m_control.clear();
    }
    PortError error = kPortOk;
    while (!m_pending.empty() && !*gaveUp) {
        uint32_t took = 0;
        error = m_inner->Write(m_pending.data(), static_cast<uint32_t>(m_pending.size()), &took, whileWaiting,
                               intervalMs, gaveUp);
        m_pending.erase(m_pending.begin(), m_pending.begin() + took);
        if (error != kPortOk || took == 0) break;
    }
    m_pendingCount.store(static_cast<uint32_t>(m_pending.size()));
    return error;
}

PortError Rfc2217Transport::Write(const uint8_t* buffer, uint32_t length, uint32_t* count,
                                  const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp) {
    *count = 0;
    *gaveUp = false;
    const std::lock_guard<std::mutex> hold(m_writeLock);
    PortError error = FlushPending(whileWaiting, intervalMs, gaveUp);
    if (error != kPortOk || *gaveUp || !m_pending.empty()) return error;
    // The 0xFF whose first half went last time is offered again: its
    // second half has just gone.
    const uint32_t done = std::exchange(m_halfSent, false) && length > 0 && buffer[0] == telnet::kIac ? 1 : 0;
    const uint32_t chunk = std::min({length - done, kLargestChunk, m_inner->LargestWrite()});
    m_encoded.clear();
    AppendEscaped(buffer + done, chunk, &m_encoded);
    uint32_t took = 0;
    error = m_inner->Write(m_encoded.data(), static_cast<uint32_t>(m_encoded.size()), &took, whileWaiting, intervalMs,
                           gaveUp);
    const EscapedPart sent = PayloadSent(buffer + done, chunk, took);
    *count = done + static_cast<uint32_t>(sent.payload);
    if (sent.halfSent) {
        // Not taken until its second half has gone, before anything else.
        --*count;
        m_halfSent = true;
        m_pending.push_back(telnet::kIac);
        m_pendingCount.store(1);
    }
    return error;
}

PortError Rfc2217Transport::OutputQueued(uint32_t* queued) {
    const PortError error = m_inner->OutputQueued(queued);
    *queued += m_pendingCount.load();
    return error;
}
