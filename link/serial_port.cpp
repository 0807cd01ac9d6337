#include "link/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "link/com_ports.h"
#include "link/line_settings.h"
#include "platform/debug_output.h"
#include "platform/tick.h"

uint32_t LineErrorFlags(const LineErrorCounts& before, const LineErrorCounts& after) {
    uint32_t flags = 0;
    if (after.parity != before.parity) flags |= RX_PARITY_ERROR;
    if (after.frame != before.frame) flags |= RX_FRAME_ERROR;
    if (after.overrun != before.overrun) flags |= RX_OVERRUN;
    if (after.bufferOverrun != before.bufferOverrun) flags |= RX_QUEUE_OVERFLOW;
    return flags;
}

namespace {

bool ReadCounters(int fd, LineErrorCounts* counts) {
    serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0) return false;
    counts->parity = icount.parity;
    counts->frame = icount.frame;
    counts->overrun = icount.overrun;
    counts->bufferOverrun = icount.buf_overrun;
    return true;
}

// Calls a pty or another driver may not have; their absence is no failure.
bool Unsupported(int error) { return error == ENOTTY || error == EINVAL; }

}  // namespace

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() {
    // The owner closes the port; this only makes sure no thread outlives the object.
    StopMonitor();
    ReleaseHandles();
}

std::string SerialPort::DeviceName() const {
    return m_devicePath.empty() ? ComDeviceName(m_portNumber) : m_devicePath;
}

// ---------------------------------------------------------------- open

int SerialPort::Open() {
    if (m_hPort >= 0) {
        RecordFailure(EBUSY);
        return 0;
    }
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        RecordFailure(errno);
        return 0;
    }
    m_observer = CurrentLineObserver();
    if (!OpenDevice() || !ApplyLineSettings() || !StartMonitor()) {
        ReleaseHandles();
        return 0;
    }
    return 1;
}

bool SerialPort::OpenDevice() {
    const std::string device = DeviceName();
    m_hPort = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_hPort < 0) {
        RecordFailure(errno);
        // A COMn mapped to nothing, or a user outside the dialout group, is told so.
        if (const std::string problem = DescribePortProblem(device, m_devicePath.empty() ? m_portNumber : 0);
            !problem.empty()) {
            platform::DebugOutput(problem);
        }
        return false;
    }
    // No sharing: the lock keeps out every other program that asks (root
    // included), TIOCEXCL keeps out plain opens by other users.
    if (flock(m_hPort, LOCK_EX | LOCK_NB) != 0 || ioctl(m_hPort, TIOCEXCL) != 0 ||
        tcflush(m_hPort, TCIOFLUSH) != 0) {
        const int error = errno;
        RecordFailure(error);
        if (error == EWOULDBLOCK) platform::DebugOutput(device + ": in use by another program");
        return false;
    }
    return true;
}

bool SerialPort::ApplyLineSettings() {
    termios wanted{};
    if (!DcbToTermios(BuildDcb(m_baudRate, m_parity, m_stopBits, m_flowControl), &wanted) ||
        tcsetattr(m_hPort, TCSANOW, &wanted) != 0) {
        RecordFailure(errno);
        return false;
    }
    // tcsetattr succeeds when any part of the request took: read it back.
    termios applied{};
    if (tcgetattr(m_hPort, &applied) != 0) {
        RecordFailure(errno);
        return false;
    }
    const tcflag_t checked = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    if ((applied.c_cflag & checked) != (wanted.c_cflag & checked) ||
        cfgetospeed(&applied) != cfgetospeed(&wanted)) {
        RecordFailure(EINVAL);
        return false;
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(m_hPort, TIOCMBIS, &lines) != 0 && !Unsupported(errno)) {
        RecordFailure(errno);
        return false;
    }
    m_hasCounters = ReadCounters(m_hPort, &m_counts);
    return true;
}

bool SerialPort::StartMonitor() {
    m_stop.store(0);
    m_threadEnded = false;
    m_bytesWaiting = 0;
    m_readAheadPos = m_readAheadLen = m_notifiedLeft = 0;
    try {
        m_thread = std::thread(&SerialPort::MonitorLoop, this);
    } catch (const std::system_error& e) {
        RecordFailure(e.code().value());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- close

int SerialPort::Close() {
    if (m_hPort < 0) {
        RecordFailure(EBADF);
        return 0;
    }
    // Bytes still on their way out get a moment to leave before the line goes.
    platform::Sleep(1000);
    m_stop.store(1);
    WakeMonitor();
    if (!WaitForThreadEnd(kThreadEndWaitMs)) {
        platform::DebugOutput("SerialPort: monitor thread late; waiting for it before releasing the port");
    }
    // The thread has been woken; the port is released only once it has gone.
    StopMonitor();
    if (m_observer != nullptr) m_observer->OnLineClosed();
    ioctl(m_hPort, TIOCNXCL);
    const int closed = ::close(m_hPort);
    const int closeError = errno;
    m_hPort = -1;
    ReleaseHandles();
    if (closed != 0) {
        RecordFailure(closeError);
        return 0;
    }
    return 1;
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

void SerialPort::ReleaseHandles() {
    if (m_hPort >= 0) {
        ::close(m_hPort);
        m_hPort = -1;
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
}

// ---------------------------------------------------------------- monitor thread

void SerialPort::MonitorLoop() {
    while (m_stop.load() == 0) {
        LineStatus status;
        if (!ReadLineStatus(&status)) {
            ReportCallFailed();
            continue;
        }
        if (status.waiting == 0 && status.errorFlags == 0) {
            const WaitResult result = WaitForEvent();
            if (result == WaitResult::Stopped) break;
            if (result == WaitResult::Failed || !ReadLineStatus(&status)) {
                ReportCallFailed();
                continue;
            }
        }
        Report(status);
    }
    std::lock_guard<std::mutex> lock(m_endLock);
    m_threadEnded = true;
    m_endSignal.notify_all();
}

bool SerialPort::ReadLineStatus(LineStatus* status) {
    int queued = 0;
    if (ioctl(m_hPort, FIONREAD, &queued) != 0) {
        RecordFailure(errno);
        return false;
    }
    ApplyDiscard();
    status->waiting = static_cast<uint32_t>(std::max(queued, 0)) + ReadAheadLeft();
    status->errorFlags = 0;
    LineErrorCounts now;
    if (m_hasCounters && ReadCounters(m_hPort, &now)) {
        status->errorFlags = LineErrorFlags(m_counts, now);
        m_counts = now;  // reading the counters clears the errors, as the driver's error word would
    }
    return true;
}

SerialPort::WaitResult SerialPort::WaitForEvent() {
    for (;;) {
        if (m_stop.load() != 0) return WaitResult::Stopped;
        pollfd fds[2] = {{m_hPort, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int n = ::poll(fds, 2, static_cast<int>(kSliceMs));
        if (n < 0) {
            if (errno == EINTR) continue;
            RecordFailure(errno);
            return WaitResult::Failed;
        }
        if (fds[1].revents & POLLIN) DrainWake();
        if (fds[0].revents & POLLIN) return WaitResult::Ready;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // The line is gone (hang-up, adapter removed): a failed port call.
            RecordFailure((fds[0].revents & POLLNVAL) ? EBADF : EIO);
            return WaitResult::Failed;
        }
    }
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
    m_notifiedLeft = status.waiting - std::min(status.waiting, ReadAheadLeft());
    m_handedOut = 0;
    m_lastFlags = 0;
    Notify(status.waiting, 0);
    // An owner without room for all of them left the rest in the driver
    // (its queue is the flow control): wait until the owner has made room.
    if (m_handedOut < status.waiting) WaitForWake();
}

void SerialPort::WaitForWake() {
    // One slice at most: the next pass looks again in any case.
    pollfd wake = {m_wakeFd, POLLIN, 0};
    const int n = ::poll(&wake, 1, static_cast<int>(kSliceMs));
    if (n > 0) DrainWake();
    if (n < 0 && errno != EINTR) RecordFailure(errno);
}

void SerialPort::WakeMonitor() {
    const uint64_t one = 1;
    if (m_wakeFd >= 0 && ::write(m_wakeFd, &one, sizeof one) < 0) RecordFailure(errno);
}

void SerialPort::DiscardInput() {
    // Under the refill lock, so that no read of the monitor thread falls
    // between the flush and the mark; the monitor drops its read-ahead
    // when it sees the mark.
    std::lock_guard<std::mutex> lock(m_refillLock);
    if (m_hPort >= 0 && tcflush(m_hPort, TCIFLUSH) != 0) RecordFailure(errno);
    m_discards.fetch_add(1, std::memory_order_release);
}

void SerialPort::ApplyDiscard() {
    const uint32_t discards = m_discards.load(std::memory_order_acquire);
    if (discards == m_discardsSeen) return;
    m_discardsSeen = discards;
    m_readAheadPos = m_readAheadLen = 0;
    m_notifiedLeft = 0;
}

void SerialPort::ReportCallFailed() {
    m_bytesWaiting = 0;
    m_lastFlags = COMM_CALL_FAILED;
    Notify(0, COMM_CALL_FAILED);
    PauseAfterFailure();
}

void SerialPort::PauseAfterFailure() {
    // A removed adapter fails every call at once; pausing keeps the thread
    // from spinning a core, and the wake descriptor still ends it at once.
    pollfd wake = {m_wakeFd, POLLIN, 0};
    if (::poll(&wake, 1, static_cast<int>(kFailurePaceMs)) > 0) DrainWake();
}

void SerialPort::Notify(uint32_t bytes, uint32_t flags) {
    if (m_callback != nullptr) m_callback(m_userData, bytes, flags);
}

void SerialPort::DrainWake() {
    uint64_t value = 0;
    if (::read(m_wakeFd, &value, sizeof value) < 0 && errno != EAGAIN) RecordFailure(errno);
}

// ---------------------------------------------------------------- read, write

namespace {
// One driver call and, with an observer, its report as one step under the
// port's observe lock; errno stays that of the call.
template <class Io>
ssize_t Observed(LineObserver* observer, std::mutex& lock, LineDirection direction, const uint8_t* bytes, Io io) {
    if (observer == nullptr) return io();
    std::lock_guard<std::mutex> hold(lock);
    const ssize_t n = io();
    const int error = errno;
    if (n > 0) observer->OnLineBytes(direction, bytes, static_cast<size_t>(n));
    errno = error;
    return n;
}
}  // namespace

int SerialPort::ReadByte(uint8_t* buffer, uint32_t* count) {
    *count = 0;
    if (std::min<uint32_t>(m_bytesWaiting, 1) == 0) return 1;
    ApplyDiscard();
    if (m_readAheadPos == m_readAheadLen) {
        std::lock_guard<std::mutex> lock(m_refillLock);
        ApplyDiscard();
        const uint32_t wanted = std::clamp<uint32_t>(m_notifiedLeft, 1, kReadAheadSize);
        const ssize_t n = Observed(m_observer, m_observeLock, LineDirection::Received, m_readAhead,
                                   [&] { return ::read(m_hPort, m_readAhead, wanted); });
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) return 1;  // nothing there after all
            RecordFailure(errno);
            return 0;
        }
        if (n == 0) return 1;
        m_readAheadPos = 0;
        m_readAheadLen = static_cast<uint32_t>(n);
        m_notifiedLeft -= std::min(m_notifiedLeft, m_readAheadLen);
    }
    buffer[0] = m_readAhead[m_readAheadPos++];
    ++m_handedOut;
    *count = 1;
    return 1;
}

int SerialPort::Write(const uint8_t* buffer, uint32_t count) { return Write(buffer, count, {}, -1); }

int SerialPort::Write(const uint8_t* buffer, uint32_t count, const std::function<bool()>& whileWaiting,
                      int intervalMs) {
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = Observed(m_observer, m_observeLock, LineDirection::Sent, buffer + done,
                                   [&] { return ::write(m_hPort, buffer + done, count - done); });
        if (n > 0) {
            done += static_cast<uint32_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!WaitWritable(whileWaiting, intervalMs)) return 0;
        } else {
            RecordFailure(n == 0 ? EIO : errno);
            return 0;
        }
    }
    return 1;
}

bool SerialPort::WaitWritable(const std::function<bool()>& whileWaiting, int intervalMs) {
    // The driver's queue is full: wait, without a limit, until it takes
    // more; in slices when someone wants to act meanwhile.
    const int slice = whileWaiting ? intervalMs : -1;
    for (;;) {
        pollfd out = {m_hPort, POLLOUT, 0};
        const int n = ::poll(&out, 1, slice);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            RecordFailure(errno);
            return false;
        }
        if (n == 0) {
            if (!whileWaiting()) return false;
            continue;
        }
        if (out.revents & POLLOUT) return true;
        RecordFailure((out.revents & POLLNVAL) ? EBADF : EIO);
        return false;
    }
}

// ---------------------------------------------------------------- error record

void SerialPort::RecordFailure(int error) {
    char buffer[256];
    const char* text = strerror_r(error, buffer, sizeof buffer);
    std::string copy;
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        m_lastError = static_cast<uint32_t>(error);
        m_errorText = text;
        copy = m_errorText;
    }
    platform::DebugOutput(copy);
}

uint32_t SerialPort::LastError() const {
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_lastError;
}

std::string SerialPort::ErrorText() const {
    std::lock_guard<std::mutex> lock(m_errorLock);
    return m_errorText;
}
