// The transport of a serial device on Linux: a tty opened non-blocking and held
// exclusively (flock against every program that asks, TIOCEXCL against
// plain opens), raw termios from the device control block, FIONREAD for the
// receive count, the driver's error counters (TIOCGICOUNT) for the error
// word, poll() for the event wait and an eventfd that wakes it, TIOCOUTQ
// and tcdrain for what has not yet left. The UUCP lock files of the other
// serial programs (ser2net, picocom, minicom) are honoured and ours written
// before the device opens, and removed once it is closed.
#include "link/transport_factory.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/serial.h>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "link/line_settings.h"
#include "link/poll_waits_linux.h"
#include "link/uucp_lock_linux.h"
#include "platform/debug_output.h"

namespace {

PortError Errno() { return HostError(static_cast<uint32_t>(errno)); }

PortError ReadCounters(int fd, LineErrorCounts* counts) {
    serial_icounter_struct icount{};
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0) return Errno();
    counts->parity = icount.parity;
    counts->frame = icount.frame;
    counts->overrun = icount.overrun;
    counts->bufferOverrun = icount.buf_overrun;
    return kPortOk;
}

// Calls a pty or another driver may not have; their absence is no failure.
bool Unsupported(int error) { return error == ENOTTY || error == EINVAL; }

class TtyTransport final : public Transport {
public:
    ~TtyTransport() override { Release(); }

    PortError Open(const std::string& device, const Dcb& dcb) override;
    bool IsOpen() const override { return m_port >= 0; }
    PortError Close() override;
    PortError ReadStatus(PortStatus* status) override;
    PortError WaitForEvent(uint32_t ms, PortWait* outcome) override;
    PortError WaitForWake(uint32_t ms, bool* woken) override;
    void EndWaits() override {}  // poll leaves nothing in flight
    PortError Wake() override;
    PortError Read(uint8_t* buffer, uint32_t length, uint32_t* count) override;
    uint32_t ReceiveCount() override;
    // A tty takes what fits in its queue: no limit of its own.
    uint32_t LargestWrite() const override { return UINT32_MAX; }
    PortError Write(const uint8_t* buffer, uint32_t length, uint32_t* count, const WhileWaiting& whileWaiting,
                    int intervalMs, bool* gaveUp) override;
    PortError WaitWritable(const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp) override;
    PortError OutputQueued(uint32_t* queued) override;
    PortError DrainOutput() override;
    bool IsPseudoTerminal() const override;
    PortError DiscardInput() override;

private:
    void Release() {
        if (m_port >= 0) ::close(m_port);
        m_port = -1;
        if (m_wake >= 0) ::close(m_wake);
        m_wake = -1;
        m_lock.Release();
    }
    PortError TakeLock(const std::string& device);
    PortError OpenDevice(const std::string& device);
    PortError ApplyLineSettings(const Dcb& dcb);

    int m_port = -1;  // the port's m_hPort
    UucpLock m_lock;
    int m_wake = -1;
    bool m_hasCounters = false;
    LineErrorCounts m_counts;
};

}  // namespace

std::unique_ptr<Transport> MakeHostSerialTransport() { return std::make_unique<TtyTransport>(); }

PortError UnknownPortKindError() { return HostError(EPROTONOSUPPORT); }

PortError PortNotOpenError() { return HostError(EBADF); }

PortError TtyTransport::Open(const std::string& device, const Dcb& dcb) {
    if (m_port >= 0) return HostError(EBUSY);
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    PortError error = m_wake < 0 ? Errno() : kPortOk;
    if (error == kPortOk) error = TakeLock(device);
    if (error == kPortOk) error = OpenDevice(device);
    if (error == kPortOk) error = ApplyLineSettings(dcb);
    if (error != kPortOk) Release();
    return error;
}

// Before the device opens: opening it would raise the modem lines under
// the program that holds it.
PortError TtyTransport::TakeLock(const std::string& device) {
    UucpLockHolder holder;
    if (m_lock.Take(device, &holder)) return kPortOk;
    platform::DebugOutput(UucpLockProblem(device, holder));
    return HostError(EBUSY);
}

PortError TtyTransport::OpenDevice(const std::string& device) {
    m_port = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_port < 0) return Errno();
    // No sharing: the lock keeps out every other program that asks (root
    // included), TIOCEXCL keeps out plain opens by other users.
    if (flock(m_port, LOCK_EX | LOCK_NB) != 0 || ioctl(m_port, TIOCEXCL) != 0 || tcflush(m_port, TCIOFLUSH) != 0) {
        return Errno();
    }
    return kPortOk;
}

PortError TtyTransport::ApplyLineSettings(const Dcb& dcb) {
    termios wanted{};
    if (const PortError error = DcbToTermios(dcb, &wanted); error != kPortOk) return error;
    if (tcsetattr(m_port, TCSANOW, &wanted) != 0) return Errno();
    // tcsetattr succeeds when any part of the request took: read it back.
    termios applied{};
    if (tcgetattr(m_port, &applied) != 0) return Errno();
    const tcflag_t checked = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    if ((applied.c_cflag & checked) != (wanted.c_cflag & checked) || cfgetospeed(&applied) != cfgetospeed(&wanted)) {
        return HostError(EINVAL);
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(m_port, TIOCMBIS, &lines) != 0 && !Unsupported(errno)) return Errno();
    m_hasCounters = ReadCounters(m_port, &m_counts) == kPortOk;
    return kPortOk;
}

PortError TtyTransport::Close() {
    if (m_port < 0) return PortNotOpenError();
    ioctl(m_port, TIOCNXCL);
    const int closed = ::close(m_port);
    const PortError error = closed != 0 ? Errno() : kPortOk;
    m_port = -1;
    Release();
    return error;
}

PortError TtyTransport::ReadStatus(PortStatus* status) {
    int queued = 0;
    if (ioctl(m_port, FIONREAD, &queued) != 0) return Errno();
    status->waiting = static_cast<uint32_t>(std::max(queued, 0));
    status->errorFlags = 0;
    LineErrorCounts now;
    if (m_hasCounters && ReadCounters(m_port, &now) == kPortOk) {
        status->errorFlags = LineErrorFlags(m_counts, now);
        m_counts = now;  // reading the counters clears the errors, as the driver's error word would
    }
    return kPortOk;
}

PortError TtyTransport::WaitForEvent(uint32_t ms, PortWait* outcome) {
    if (m_lostEvent.StillLost([this] { return ReceiveCount(); })) return WaitAfterLostEvent(ms, outcome);
    const uint32_t limit = m_lostEvent.WaitLimit(ms);
    for (;;) {
        pollfd fds[2] = {{m_port, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int n = ::poll(fds, 2, static_cast<int>(limit));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Errno();
        }
        const bool woken = (fds[1].revents & POLLIN) != 0;
        if (woken) DrainWake(m_wake);
        if (fds[0].revents & POLLIN) {
            if (!woken) return EventCame(ms, outcome);
            // Woken as well: the wake is not waited for again.
            *outcome = m_lostEvent.Lose([this] { return ReceiveCount(); }) ? PortWait::Woken : PortWait::Event;
            return kPortOk;
        }
        // The line is gone (hang-up, adapter removed): a failed port call.
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return HostError((fds[0].revents & POLLNVAL) ? EBADF : EIO);
        }
        *outcome = woken ? PortWait::Woken : PortWait::TimedOut;
        return kPortOk;
    }
}

uint32_t TtyTransport::ReceiveCount() {
    int queued = 0;
    if (ioctl(m_port, FIONREAD, &queued) != 0) return 0;
    return static_cast<uint32_t>(std::max(queued, 0));
}

PortError TtyTransport::WaitForWake(uint32_t ms, bool* woken) { return WaitForWakeOn(m_wake, ms, woken); }

PortError TtyTransport::Wake() { return SignalWake(m_wake); }

PortError TtyTransport::Read(uint8_t* buffer, uint32_t length, uint32_t* count) {
    *count = 0;
    const ssize_t n = ::read(m_port, buffer, length);
    if (n > 0) *count = static_cast<uint32_t>(n);
    if (n >= 0 || errno == EAGAIN || errno == EINTR) return kPortOk;  // nothing there after all
    return Errno();
}

PortError TtyTransport::Write(const uint8_t* buffer, uint32_t length, uint32_t* count, const WhileWaiting&, int,
                             bool* gaveUp) {
    *count = 0;
    *gaveUp = false;
    for (;;) {
        const ssize_t n = ::write(m_port, buffer, length);
        if (n > 0) {
            *count = static_cast<uint32_t>(n);
            return kPortOk;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return kPortOk;  // the queue is full
        return n == 0 ? HostError(EIO) : Errno();
    }
}

PortError TtyTransport::WaitWritable(const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp) {
    // Without a limit; in slices when someone wants to act meanwhile.
    return WaitUntilWritable(m_port, whileWaiting, intervalMs, gaveUp,
                             [](int, short revents) { return HostError((revents & POLLNVAL) ? EBADF : EIO); });
}

PortError TtyTransport::OutputQueued(uint32_t* queued) {
    *queued = 0;
    int bytes = 0;
    if (ioctl(m_port, TIOCOUTQ, &bytes) != 0) return Errno();
    *queued = static_cast<uint32_t>(std::max(bytes, 0));
    return kPortOk;
}

bool TtyTransport::IsPseudoTerminal() const {
    // Unix98 pseudo-terminal slaves have the character majors 136 to 143.
    struct stat info {};
    if (m_port < 0 || fstat(m_port, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const unsigned int deviceMajor = major(info.st_rdev);
    return deviceMajor >= 136 && deviceMajor <= 143;
}

PortError TtyTransport::DrainOutput() {
    while (tcdrain(m_port) != 0) {
        if (errno != EINTR) return Errno();
    }
    return kPortOk;
}

PortError TtyTransport::DiscardInput() {
    if (m_port >= 0 && tcflush(m_port, TCIFLUSH) != 0) return Errno();
    return kPortOk;
}
