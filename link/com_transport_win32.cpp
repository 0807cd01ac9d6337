// The transport of a serial device on Windows: the COM device opened for overlapped
// I/O with the driver's queue sizes, the device control block as built,
// the event mask of received characters and errors, WaitCommEvent and
// ClearCommError for the monitor thread (and for the output count of the
// writer), FlushFileBuffers for the drain, and one OVERLAPPED record with its
// own event each for the event wait, the read and the write, so that a
// write on one thread and a read or wait on another are in flight together.
//
// Two things differ from a port that only waits: a wake event lets Close
// and the owner end the monitor's waits at once (the 1000 ms slices stay
// as the longest wait), and the read time-outs are set so that a read takes
// what has come and returns, never waiting for more; the monitor reads only
// what ClearCommError counted, but input dropped by DiscardInput between
// the count and the read would otherwise leave the read waiting for bytes
// that may never come.
#include "link/transport_factory.h"

#include <windows.h>

#include <atomic>
#include <memory>

#include "link/serial_port.h"
#include "platform/text.h"

namespace {

// The queue size for a driver that names no maximum.
constexpr DWORD kDefaultQueueSize = 4096;
// How long the end of a pending event wait is waited for before it is cancelled.
constexpr DWORD kEndWaitMs = 3000;
// How long a read that should return at once may take before it is cancelled.
constexpr DWORD kReadLimitMs = 1000;

PortError LastError() {
    const DWORD error = ::GetLastError();
    return HostError(error != 0 ? error : ERROR_GEN_FAILURE);
}

DCB ToWin32(const Dcb& d) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = d.BaudRate;
    dcb.fBinary = d.fBinary;
    dcb.fParity = d.fParity;
    dcb.fOutxCtsFlow = d.fOutxCtsFlow;
    dcb.fOutxDsrFlow = d.fOutxDsrFlow;
    dcb.fDtrControl = d.fDtrControl;
    dcb.fDsrSensitivity = d.fDsrSensitivity;
    dcb.fTXContinueOnXoff = d.fTXContinueOnXoff;
    dcb.fOutX = d.fOutX;
    dcb.fInX = d.fInX;
    dcb.fErrorChar = d.fErrorChar;
    dcb.fNull = d.fNull;
    dcb.fRtsControl = d.fRtsControl;
    dcb.fAbortOnError = d.fAbortOnError;
    dcb.ByteSize = d.ByteSize;
    dcb.Parity = d.Parity;
    dcb.StopBits = d.StopBits;
    return dcb;
}

uint32_t ErrorFlags(DWORD errors) {
    // Break, framing of the printer port and mode errors are no line errors here.
    struct Pair {
        DWORD driverBit;
        uint32_t flag;
    };
    constexpr Pair kPairs[] = {{CE_RXPARITY, RX_PARITY_ERROR}, {CE_FRAME, RX_FRAME_ERROR},
                               {CE_OVERRUN, RX_OVERRUN},       {CE_RXOVER, RX_QUEUE_OVERFLOW},
                               {CE_TXFULL, TX_QUEUE_FULL},     {CE_IOE, DEVICE_IO_ERROR}};
    uint32_t flags = 0;
    for (const Pair& p : kPairs) {
        if ((errors & p.driverBit) != 0) flags |= p.flag;
    }
    return flags;
}

// An OVERLAPPED record with its own event: manual-reset, not signalled, unnamed.
struct Overlapped {
    OVERLAPPED record{};
    PortError Create() {
        record = OVERLAPPED{};
        record.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        return record.hEvent != nullptr ? kPortOk : LastError();
    }
    void Release() {
        if (record.hEvent != nullptr) ::CloseHandle(record.hEvent);
        record = OVERLAPPED{};
    }
    // Ready for the next operation: the event reset, the offsets zero.
    OVERLAPPED* Fresh() {
        const HANDLE event = record.hEvent;
        record = OVERLAPPED{};
        record.hEvent = event;
        ::ResetEvent(event);
        return &record;
    }
};

// The handles of an open COM device.
struct Handles {
    HANDLE port = INVALID_HANDLE_VALUE;  // the port's m_hPort
    Overlapped wait;
    Overlapped write;
    Overlapped read;
    HANDLE wake = nullptr;  // auto-reset: one Wake ends one wait
    bool waitPending = false;
    DWORD eventMask = 0;
    // ClearCommError clears the error word it reads: errors that another
    // look took (the writer's at the output queue, the test seam's) are
    // kept here for the monitor's next ReadStatus.
    std::atomic<DWORD> errorsSeenElsewhere{0};

    void Release() {
        if (port != INVALID_HANDLE_VALUE) ::CloseHandle(port);
        port = INVALID_HANDLE_VALUE;
        wait.Release();
        write.Release();
        read.Release();
        if (wake != nullptr) ::CloseHandle(wake);
        wake = nullptr;
        waitPending = false;
        errorsSeenElsewhere.store(0);
    }
};

class ComTransport final : public Transport {
public:
    ~ComTransport() override { m_handles.Release(); }

    PortError Open(const std::string& device, const Dcb& dcb) override;
    bool IsOpen() const override { return m_handles.port != INVALID_HANDLE_VALUE; }
    PortError Close() override;
    PortError ReadStatus(PortStatus* status) override;
    PortError WaitForEvent(uint32_t ms, PortWait* outcome) override;
    PortError WaitForWake(uint32_t ms, bool* woken) override;
    void EndWaits() override;
    PortError Wake() override;
    PortError Read(uint8_t* buffer, uint32_t length, uint32_t* count) override;
    uint32_t ReceiveCount() override;
    // As large as the queue a driver gets when it names no maximum.
    uint32_t LargestWrite() const override { return kDefaultQueueSize; }
    PortError Write(const uint8_t* buffer, uint32_t length, uint32_t* count, const WhileWaiting& whileWaiting,
                    int intervalMs, bool* gaveUp) override;
    PortError WaitWritable(const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp) override;
    PortError OutputQueued(uint32_t* queued) override;
    PortError DrainOutput() override;
    // A COM port may be an adapter with a buffer of its own, whatever is behind it.
    bool IsPseudoTerminal() const override { return false; }
    PortError DiscardInput() override;

private:
    Handles m_handles;
};

}  // namespace

std::unique_ptr<Transport> MakeHostSerialTransport() { return std::make_unique<ComTransport>(); }

PortError UnknownPortKindError() { return HostError(ERROR_NOT_SUPPORTED); }

PortError PortNotOpenError() { return HostError(ERROR_INVALID_HANDLE); }

PortError ComTransport::Open(const std::string& device, const Dcb& block) {
    Handles& h = m_handles;
    if (h.port != INVALID_HANDLE_VALUE) return HostError(ERROR_BUSY);
    // The events first: the wait's, the write's, the read's.
    PortError error = h.wait.Create();
    if (error == kPortOk) error = h.write.Create();
    if (error == kPortOk) error = h.read.Create();
    if (error == kPortOk && (h.wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr)) == nullptr) error = LastError();
    if (error != kPortOk) {
        h.Release();
        return error;
    }
    DCB dcb = ToWin32(block);
    h.port = ::CreateFileW(platform::Utf8ToWide(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    COMMPROP properties{};
    // Reads take what has come and return at once; writes have no limit.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    const bool ok =
        h.port != INVALID_HANDLE_VALUE &&
        ::PurgeComm(h.port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) &&
        ::GetCommProperties(h.port, &properties) &&
        ::SetupComm(h.port, properties.dwMaxRxQueue != 0 ? properties.dwMaxRxQueue : kDefaultQueueSize,
                    properties.dwMaxTxQueue != 0 ? properties.dwMaxTxQueue : kDefaultQueueSize) &&
        ::SetCommState(h.port, &dcb) && ::SetCommTimeouts(h.port, &timeouts) &&
        ::SetCommMask(h.port, EV_RXCHAR | EV_ERR);
    if (!ok) {
        error = LastError();
        h.Release();
        return error;
    }
    // DTR and RTS on, as the block asks, also where the driver kept them off.
    if (block.fDtrControl == DTR_CONTROL_ENABLE) ::EscapeCommFunction(h.port, SETDTR);
    if (block.fRtsControl == RTS_CONTROL_ENABLE) ::EscapeCommFunction(h.port, SETRTS);
    return kPortOk;
}

PortError ComTransport::Close() {
    Handles& h = m_handles;
    if (h.port == INVALID_HANDLE_VALUE) return PortNotOpenError();
    // Events off before the handle goes.
    if (!::SetCommMask(h.port, 0)) {
        const PortError error = LastError();
        h.Release();
        return error;
    }
    const BOOL closed = ::CloseHandle(h.port);
    const PortError error = closed ? kPortOk : LastError();
    h.port = INVALID_HANDLE_VALUE;
    h.Release();
    return error;
}

PortError ComTransport::ReadStatus(PortStatus* status) {
    DWORD errors = 0;
    COMSTAT comstat{};
    if (!::ClearCommError(m_handles.port, &errors, &comstat)) return LastError();
    errors |= m_handles.errorsSeenElsewhere.exchange(0);
    status->waiting = comstat.cbInQue;
    status->errorFlags = ErrorFlags(errors);
    return kPortOk;
}

PortError ComTransport::WaitForEvent(uint32_t ms, PortWait* outcome) {
    Handles& h = m_handles;
    if (m_lostEvent.StillLost([this] { return ReceiveCount(); })) return WaitAfterLostEvent(ms, outcome);
    if (!h.waitPending) {
        h.eventMask = 0;
        if (::WaitCommEvent(h.port, &h.eventMask, h.wait.Fresh())) return EventCame(ms, outcome);
        if (::GetLastError() != ERROR_IO_PENDING) return LastError();
        h.waitPending = true;
    }
    // The wait stays in flight across a wake or a slice: the next call
    // waits on for the same event.
    const HANDLE events[2] = {h.wait.record.hEvent, h.wake};
    const DWORD which = ::WaitForMultipleObjects(2, events, FALSE, m_lostEvent.WaitLimit(ms));
    if (which == WAIT_OBJECT_0 + 1) {
        *outcome = PortWait::Woken;
        return kPortOk;
    }
    if (which == WAIT_TIMEOUT) {
        *outcome = PortWait::TimedOut;
        return kPortOk;
    }
    if (which != WAIT_OBJECT_0) return LastError();
    // The event is set: the wait has ended, whatever its record says. A
    // driver completes the record before it sets the event, but Wine's
    // emulation (8.0) completes the wait on a thread of its own, which
    // writes the result into the record and sets the event from 10 ms on,
    // while the thread that asked writes "pending" into the same record
    // only once its own call has returned: when that call takes longer (a
    // loaded machine), the result is overwritten and the record says
    // pending for good. Waiting on for that record found the event set and
    // the result missing on every pass, and never armed a new wait.
    h.waitPending = false;
    DWORD unused = 0;
    // Any failure but a missing result ends the wait as failed: while the
    // monitor runs nothing of ours clears the event mask or cancels the wait
    // (EndWaits does, after the loop, and Close only once the monitor has
    // gone), so even ERROR_OPERATION_ABORTED here is the driver giving the
    // device up.
    if (!::GetOverlappedResult(h.port, &h.wait.record, &unused, FALSE) && ::GetLastError() != ERROR_IO_INCOMPLETE) {
        return LastError();
    }
    return EventCame(ms, outcome);
}

PortError ComTransport::WaitForWake(uint32_t ms, bool* woken) {
    const DWORD result = ::WaitForSingleObject(m_handles.wake, ms);
    *woken = result == WAIT_OBJECT_0;
    return result == WAIT_OBJECT_0 || result == WAIT_TIMEOUT ? kPortOk : LastError();
}

uint32_t ComTransport::ReceiveCount() {
    DWORD errors = 0;
    COMSTAT comstat{};
    if (!::ClearCommError(m_handles.port, &errors, &comstat)) return 0;
    // The look clears the error word: kept for the monitor's next ReadStatus.
    if (errors != 0) m_handles.errorsSeenElsewhere.fetch_or(errors);
    return comstat.cbInQue;
}

void ComTransport::EndWaits() {
    Handles& h = m_handles;
    if (!h.waitPending) return;
    // A new event mask ends the pending WaitCommEvent; it is waited for, so
    // that the record is free before it is released. Cancelling is the
    // fallback for a driver that does not end it so.
    ::SetCommMask(h.port, 0);
    if (::WaitForSingleObject(h.wait.record.hEvent, kEndWaitMs) != WAIT_OBJECT_0) ::CancelIo(h.port);
    DWORD unused = 0;
    ::GetOverlappedResult(h.port, &h.wait.record, &unused, TRUE);
    h.waitPending = false;
}

PortError ComTransport::Wake() {
    if (m_handles.wake == nullptr) return kPortOk;
    return ::SetEvent(m_handles.wake) ? kPortOk : LastError();
}

PortError ComTransport::Read(uint8_t* buffer, uint32_t length, uint32_t* count) {
    Handles& h = m_handles;
    *count = 0;
    DWORD done = 0;
    OVERLAPPED* record = h.read.Fresh();
    if (!::ReadFile(h.port, buffer, length, &done, record)) {
        if (::GetLastError() != ERROR_IO_PENDING) return LastError();
        // With the time-outs of Open this ends as soon as the driver has
        // handed over what it had. A driver that keeps the read for bytes
        // to come instead gets kReadLimitMs, then the read is cancelled:
        // what it took by then is kept, and the monitor never waits on it
        // for good.
        if (::WaitForSingleObject(record->hEvent, kReadLimitMs) != WAIT_OBJECT_0) ::CancelIoEx(h.port, record);
        if (!::GetOverlappedResult(h.port, record, &done, TRUE) && ::GetLastError() != ERROR_OPERATION_ABORTED) {
            return LastError();
        }
    }
    *count = done;
    return kPortOk;
}

PortError ComTransport::Write(const uint8_t* buffer, uint32_t length, uint32_t* count,
                             const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp) {
    Handles& h = m_handles;
    *count = 0;
    *gaveUp = false;
    const DWORD part = length < kDefaultQueueSize ? length : kDefaultQueueSize;
    DWORD done = 0;
    OVERLAPPED* record = h.write.Fresh();
    if (::WriteFile(h.port, buffer, part, &done, record)) {
        *count = done;
        return kPortOk;
    }
    if (::GetLastError() != ERROR_IO_PENDING) return LastError();
    // The driver takes the bytes as the line sends them: wait, without a
    // limit, in slices when someone wants to act meanwhile.
    const DWORD slice = whileWaiting ? static_cast<DWORD>(intervalMs) : INFINITE;
    while (::WaitForSingleObject(record->hEvent, slice) == WAIT_TIMEOUT) {
        if (whileWaiting(part)) continue;
        ::CancelIo(h.port);
        ::GetOverlappedResult(h.port, record, &done, TRUE);
        *count = done;
        *gaveUp = true;
        return kPortOk;
    }
    if (!::GetOverlappedResult(h.port, record, &done, TRUE)) return LastError();
    *count = done;
    return kPortOk;
}

PortError ComTransport::WaitWritable(const WhileWaiting&, int, bool* gaveUp) {
    *gaveUp = false;  // a write here always waits for its own end
    return kPortOk;
}

PortError ComTransport::OutputQueued(uint32_t* queued) {
    *queued = 0;
    DWORD errors = 0;
    COMSTAT comstat{};
    if (!::ClearCommError(m_handles.port, &errors, &comstat)) return LastError();
    if (errors != 0) m_handles.errorsSeenElsewhere.fetch_or(errors);
    *queued = comstat.cbOutQue;
    return kPortOk;
}

PortError ComTransport::DrainOutput() { return ::FlushFileBuffers(m_handles.port) ? kPortOk : LastError(); }

PortError ComTransport::DiscardInput() {
    if (m_handles.port == INVALID_HANDLE_VALUE) return kPortOk;
    return ::PurgeComm(m_handles.port, PURGE_RXCLEAR) ? kPortOk : LastError();
}
