#include "link/serial_port.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "link/com_ports.h"
#include "link/transport_factory.h"
#include "link/usb_ports.h"
#include "platform/debug_output.h"
#include "platform/system_error.h"
#include "platform/tick.h"

namespace {
constexpr uint64_t kLongestFrameBits = 12;  // start, 8 data bits, parity, 2 stop bits
}  // namespace

uint32_t OutputLeaveLimitMs(uint32_t queued, uint32_t baudRate) {
    const uint64_t lineMs = uint64_t{queued} * kLongestFrameBits * 1000 / std::max<uint32_t>(baudRate, 1);
    return static_cast<uint32_t>(std::min<uint64_t>(kOutputSlackMs + 2 * lineMs, UINT32_MAX / 2));
}

OutputLeaving WaitForOutputToLeave(const std::function<uint32_t()>& queued, uint32_t baudRate, uint32_t sliceMs,
                                   const std::function<bool(uint32_t queued)>& whileWaiting) {
    uint32_t left = queued();
    if (left == 0) return OutputLeaving::Emptied;
    const uint32_t limit = OutputLeaveLimitMs(left, baudRate);
    const uint32_t start = platform::GetTickCount();
    for (;;) {
        platform::Sleep(sliceMs);
        left = queued();
        if (left == 0) return OutputLeaving::Emptied;
        if (whileWaiting && !whileWaiting(left)) return OutputLeaving::GivenUp;
        if (platform::TicksSince(start, platform::GetTickCount()) > limit) return OutputLeaving::LimitPassed;
    }
}

SerialPort::SerialPort() = default;

SerialPort::SerialPort(std::unique_ptr<Transport> transport) : m_transport(std::move(transport)) {}

SerialPort::~SerialPort() {
    // The owner closes the port; this only makes sure no thread outlives the
    // object (the device releases its handles with it).
    StopMonitor();
}

std::string SerialPort::DeviceName() const {
    return m_devicePath.empty() ? ComDeviceName(m_portNumber) : ResolvedDevice(m_devicePath);
}

// ---------------------------------------------------------------- open

int SerialPort::Open() {
    m_observer = CurrentLineObserver();
    return OpenDevice();
}

int SerialPort::Reopen(const std::function<void()>& whileClosed) {
    // A line that is gone has nothing on its way out: the close does not wait.
    if (m_transport && m_transport->IsOpen()) Close();
    if (whileClosed) whileClosed();
    return OpenDevice();
}

bool SerialPort::CanReconnect() const { return !SchemeOf(DeviceName()).empty(); }

int SerialPort::OpenDevice() {
    const std::string device = DeviceName();
    if (const PortError error = ChooseTransportOnce(device); error != kPortOk) {
        RecordFailure(error);
        return 0;
    }
    if (OpenTransport(device) != kPortOk) return 0;
    // A line that failed before was another connection: this one starts whole.
    ForgetLineGone();
    m_wroteSinceOpen.store(false);
    if (const PortError error = StartMonitor(); error != kPortOk) {
        RecordFailure(error);
        m_transport->Close();
        return 0;
    }
    return 1;
}

PortError SerialPort::ChooseTransportOnce(const std::string& device) {
    if (m_transport) return kPortOk;
    const TransportChoice choice = ChooseTransport(device);
    if (!choice.chosen) {
        platform::DebugOutput(choice.refusal);
        return choice.error;
    }
    m_transport = MakeTransport(choice.kind);
    return kPortOk;
}

PortError SerialPort::OpenTransport(const std::string& device) {
    const PortError error = m_transport->Open(device, BuildDcb(m_baudRate, m_parity, m_stopBits, m_flowControl));
    if (error == kPortOk) return kPortOk;
    const bool wasOpen = m_transport->IsOpen();
    RecordFailure(error);
    // A COMn mapped to nothing, a user without the right to the device, a
    // port that another program holds: told in words. A port over the
    // network has told its reason itself.
    if (!wasOpen && SchemeOf(device).empty()) {
        if (const std::string problem = DescribePortProblem(device, m_devicePath.empty() ? m_portNumber : 0);
            !problem.empty()) {
            platform::DebugOutput(problem);
        }
    }
    return error;
}

PortError SerialPort::StartMonitor() {
    m_stop.store(0);
    m_threadEnded = false;
    m_bytesWaiting = 0;
    m_readAheadPos = m_readAheadLen = 0;
    try {
        m_thread = std::thread(&SerialPort::MonitorLoop, this);
    } catch (const std::system_error& e) {
        return HostError(static_cast<uint32_t>(e.code().value()));
    }
    return kPortOk;
}

// ---------------------------------------------------------------- close

int SerialPort::Close() {
    if (!m_transport || !m_transport->IsOpen()) {
        RecordFailure(PortNotOpenError());  // the host's "bad handle"
        return 0;
    }
    LetOutputLeave();
    m_stop.store(1);
    WakeMonitor();
    if (!WaitForThreadEnd(kThreadEndWaitMs)) {
        platform::DebugOutput("SerialPort: monitor thread late; waiting for it before releasing the port");
    }
    // The thread has been woken; the port is released only once it has gone.
    StopMonitor();
    if (m_observer != nullptr) m_observer->OnLineClosed();
    if (const PortError error = m_transport->Close(); error != kPortOk) {
        RecordFailure(error);
        return 0;
    }
    return 1;
}

void SerialPort::LetOutputLeave() {
    // Nothing of ours on its way, or a line that takes nothing more: no wait.
    if (!m_wroteSinceOpen.load() || LineGone()) return;
    if (WaitOutputSent(kOutputLookMs, {}) != OutputLeaving::Emptied) {
        platform::DebugOutput("SerialPort: " + DeviceName() + ": output still queued; closing without it");
        return;
    }
    // The queue is empty: what the driver still has is on the line (a
    // UART's shift register and FIFO), and the drain returns once that has
    // gone too. Never before the queue is empty, which a handshake may hold.
    if (const PortError error = m_transport->DrainOutput(); error != kPortOk) {
        platform::DebugOutput("SerialPort: " + DeviceName() + ": drain: " + platform::SystemErrorText(HostCode(error)));
    }
    // An adapter's own buffer may still hold a few bytes the drain cannot
    // see; a pseudo-terminal (the simulated unit) has none.
    if (!m_transport->IsPseudoTerminal()) platform::Sleep(kCloseGuardMs);
}

bool SerialPort::WaitForThreadEnd(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_endLock);
    return m_endSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_threadEnded; });
}

void SerialPort::StopMonitor() {
    if (!m_thread.joinable()) return;
    m_stop.store(1);
    WakeMonitor();
    m_thread.join();
}

// ---------------------------------------------------------------- monitor thread

void SerialPort::MonitorLoop() {
    while (m_stop.load() == 0) {
        LineStatus status;
        if (ReadLineStatus(&status) != kPortOk) {
            ReportCallFailed();
            continue;
        }
        if (status.waiting != 0 || status.errorFlags != 0) {
            Report(status);
            continue;
        }
        // Whatever ends the wait (an event, a wake, the end of a slice), the
        // next pass asks the driver for its count and reads what it holds:
        // a driver that lost a receive event, or raised it before the wait
        // was armed again, still holds the bytes, and a queue that has
        // filled up raises no new event.
        if (WaitOneSlice() != kPortOk) ReportCallFailed();
    }
    m_transport->EndWaits();
    std::lock_guard<std::mutex> lock(m_endLock);
    m_threadEnded = true;
    m_endSignal.notify_all();
}

PortError SerialPort::ReadLineStatus(LineStatus* status) {
    PortStatus driver;
    if (const PortError error = m_transport->ReadStatus(&driver); error != kPortOk) {
        RecordMonitorFailure(error);
        return error;
    }
    ApplyDiscard();
    status->waiting = driver.waiting + ReadAheadLeft();
    status->errorFlags = driver.errorFlags;
    return kPortOk;
}

PortError SerialPort::WaitOneSlice() {
    PortWait outcome = PortWait::TimedOut;
    const PortError error = m_transport->WaitForEvent(kSliceMs, &outcome);
    if (error != kPortOk) RecordMonitorFailure(error);
    return error;
}

void SerialPort::Report(const LineStatus& status) {
    if (status.errorFlags != 0) {
        // Bytes waiting now are reported in a later pass.
        m_lastFlags = status.errorFlags;
        m_bytesWaiting = 0;
        Notify(0, status.errorFlags);
        return;
    }
    m_bytesWaiting = status.waiting;
    if (status.waiting == 0) return;
    m_handedOut = 0;
    m_lastFlags = 0;
    Notify(status.waiting, 0);
    // An owner without room for all of them left the rest in the driver
    // (its queue is the flow control): wait until the owner has made room,
    // one slice at most: the next pass looks again in any case.
    if (m_handedOut < status.waiting) WaitForWake(kSliceMs);
}

void SerialPort::WaitForWake(uint32_t ms) {
    bool woken = false;
    if (const PortError error = m_transport->WaitForWake(ms, &woken); error != kPortOk) RecordFailure(error);
}

void SerialPort::WakeMonitor() {
    // Nothing to wake before the port has a transport: no monitor runs.
    if (!m_transport) return;
    if (const PortError error = m_transport->Wake(); error != kPortOk) RecordFailure(error);
}

void SerialPort::DiscardInput() {
    // Under the refill lock, so that no read of the monitor thread falls
    // between the flush and the mark; the monitor drops its read-ahead
    // when it sees the mark.
    std::lock_guard<std::mutex> lock(m_refillLock);
    if (m_transport) {
        if (const PortError error = m_transport->DiscardInput(); error != kPortOk) RecordFailure(error);
    }
    m_discards.fetch_add(1, std::memory_order_release);
}

void SerialPort::ApplyDiscard() {
    const uint32_t discards = m_discards.load(std::memory_order_acquire);
    if (discards == m_discardsSeen) return;
    m_discardsSeen = discards;
    m_readAheadPos = m_readAheadLen = 0;
}

void SerialPort::ReportCallFailed() {
    m_bytesWaiting = 0;
    m_lastFlags = COMM_CALL_FAILED;
    Notify(0, COMM_CALL_FAILED);
    // A removed adapter fails every call at once; pausing keeps the thread
    // from spinning a core, and a wake still ends the pause at once.
    WaitForWake(kFailurePaceMs);
}

void SerialPort::Notify(uint32_t bytes, uint32_t flags) {
    if (m_callback != nullptr) m_callback(m_userData, bytes, flags);
}

// ---------------------------------------------------------------- read, write

namespace {
// One driver call and, with an observer, its report as one step under the
// port's observe lock.
template <class Io>
PortError Observed(LineObserver* observer, std::mutex& lock, LineDirection direction, const uint8_t* bytes,
                   const uint32_t& moved, Io io) {
    if (observer == nullptr) return io();
    std::lock_guard<std::mutex> hold(lock);
    const PortError error = io();
    if (moved > 0) observer->OnLineBytes(direction, bytes, moved);
    return error;
}
}  // namespace

int SerialPort::ReadByte(uint8_t* buffer, uint32_t* count) { return ReadReceived(buffer, 1, count); }

int SerialPort::ReadReceived(uint8_t* buffer, uint32_t wanted, uint32_t* count) {
    *count = 0;
    const uint32_t requested = std::min(m_bytesWaiting, wanted);
    while (*count < requested) {
        ApplyDiscard();
        if (m_readAheadPos == m_readAheadLen) {
            const Refill refill = RefillReadAhead();
            if (refill == Refill::Failed) return 0;
            if (refill == Refill::Empty) return 1;  // nothing there after all
        }
        const uint32_t run = std::min(requested - *count, ReadAheadLeft());
        std::memcpy(buffer + *count, m_readAhead + m_readAheadPos, run);
        m_readAheadPos += run;
        m_handedOut += run;
        *count += run;
    }
    return 1;
}

SerialPort::Refill SerialPort::RefillReadAhead() {
    std::lock_guard<std::mutex> lock(m_refillLock);
    ApplyDiscard();
    // Whatever the driver holds, up to the read-ahead's size: the read never
    // waits, so asking for more than was reported costs nothing and saves
    // the calls for the bytes that came meanwhile.
    uint32_t got = 0;
    const PortError error = Observed(m_observer, m_observeLock, LineDirection::Received, m_readAhead, got,
                                     [&] { return m_transport->Read(m_readAhead, kReadAheadSize, &got); });
    if (error != kPortOk) {
        RecordFailure(error);
        return Refill::Failed;
    }
    if (got == 0) return Refill::Empty;
    m_readAheadPos = 0;
    m_readAheadLen = got;
    return Refill::Filled;
}

int SerialPort::Write(const uint8_t* buffer, uint32_t count) { return Write(buffer, count, {}, -1); }

int SerialPort::Write(const uint8_t* buffer, uint32_t count, const WriteWatch& watch, int intervalMs) {
    uint32_t done = 0;
    // A write still in flight while the driver is waited for counts as handed.
    Transport::WhileWaiting whileWaiting;
    if (watch) whileWaiting = [&](uint32_t inFlight) { return watch(done + inFlight, true); };
    while (done < count) {
        uint32_t taken = 0;
        bool gaveUp = false;
        // All that is left, in one call: the driver takes what its queue has room for.
        PortError error = Observed(m_observer, m_observeLock, LineDirection::Sent, buffer + done, taken, [&] {
            return m_transport->Write(buffer + done, count - done, &taken, whileWaiting, intervalMs, &gaveUp);
        });
        done += taken;
        if (taken > 0) m_wroteSinceOpen.store(true);
        if (error == kPortOk && !gaveUp && taken > 0 && watch) gaveUp = !watch(done, false);
        // A tty that took less than all has a full queue: wait, without a
        // limit, until it takes more (on Windows the write has waited).
        if (error == kPortOk && !gaveUp && done < count) {
            error = m_transport->WaitWritable(whileWaiting, intervalMs, &gaveUp);
        }
        if (error != kPortOk) {
            RecordFailure(error);
            return 0;
        }
        if (gaveUp) return 0;
    }
    return 1;
}

uint32_t SerialPort::OutputQueued() {
    uint32_t queued = 0;
    // A driver that cannot say counts as having sent what it took, as a write that returned always did.
    if (!m_transport || m_transport->OutputQueued(&queued) != kPortOk) return 0;
    return queued;
}

OutputLeaving SerialPort::WaitOutputSent(uint32_t sliceMs, const std::function<bool(uint32_t queued)>& whileWaiting) {
    if (LineGone()) return OutputLeaving::LineGone;
    // A line found gone during the wait holds nothing that will still leave
    // (a reset connection may go on counting what it never sent).
    return WaitForOutputToLeave([this] { return LineGone() ? 0 : OutputQueued(); }, m_baudRate, sliceMs, whileWaiting);
}

// ---------------------------------------------------------------- error record

void SerialPort::RecordFailure(PortError error) {
    const std::string text = platform::SystemErrorText(HostCode(error));
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        m_lastError = HostCode(error);
        m_errorText = text;
    }
    platform::DebugOutput(text);
}

uint32_t SerialPort::LastError() const {
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_lastError;
}

std::string SerialPort::ErrorText() const {
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_errorText;
}

// ---------------------------------------------------------------- line gone

void SerialPort::RecordMonitorFailure(PortError error) {
    RecordFailure(error);
    // Stopping ends the monitor's waits too (on Windows, clearing the event
    // mask aborts a pending wait): a failure then says nothing about the line.
    if (m_stop.load() != 0) return;
    MarkLineGone(error);
}

void SerialPort::MarkLineGone(PortError error) {
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        if (m_lineGone) return;  // the first failure says why; the rest follow from it
        m_lineGone = true;
        m_lineGoneError = HostCode(error);
        m_lineGoneText = platform::SystemErrorText(HostCode(error));
    }
    platform::DebugOutput("SerialPort: " + DeviceName() + ": the line is gone: " + LineGoneText());
}

void SerialPort::ForgetLineGone() {
    std::lock_guard<std::mutex> lock(m_errorLock);
    m_lineGone = false;
    m_lineGoneError = 0;
    m_lineGoneText.clear();
}

bool SerialPort::LineGone() const {
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_lineGone;
}

uint32_t SerialPort::LineGoneError() const {
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_lineGoneError;
}

std::string SerialPort::LineGoneText() const {
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_lineGoneText;
}
