// The POSIX side of the serial port: a tty opened non-blocking and held
// exclusively (flock against every program that asks, TIOCEXCL against
// plain opens), raw termios from the device control block, FIONREAD for the
// receive count, the driver's error counters (TIOCGICOUNT) for the error
// word, poll() for the event wait and an eventfd that wakes it, TIOCOUTQ
// and tcdrain for what has not yet left.
#include "link/port_backend.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "link/line_settings.h"

namespace {

PortError Errno() { return static_cast<PortError>(errno); }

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

struct PortBackend::Handles {
    int port = -1;  // the port's m_hPort
    int wake = -1;
    bool hasCounters = false;
    LineErrorCounts counts;

    void Release() {
        if (port >= 0) ::close(port);
        port = -1;
        if (wake >= 0) ::close(wake);
        wake = -1;
    }
    PortError OpenDevice(const std::string& device);
    PortError ApplyLineSettings(const Dcb& dcb);
    // Waits at most `ms` for a wake (*woken: one came).
    PortError PollWake(uint32_t ms, bool* woken);
    void DrainWake();
};

PortBackend::PortBackend() : m_handles(std::make_unique<Handles>()) {}

PortBackend::~PortBackend() { m_handles->Release(); }

bool PortBackend::IsOpen() const { return m_handles->port >= 0; }

PortError PortBackend::Open(const std::string& device, const Dcb& dcb) {
    Handles& h = *m_handles;
    if (h.port >= 0) return EBUSY;
    h.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    PortError error = h.wake < 0 ? Errno() : kPortOk;
    if (error == kPortOk) error = h.OpenDevice(device);
    if (error == kPortOk) error = h.ApplyLineSettings(dcb);
    if (error != kPortOk) h.Release();
    return error;
}

PortError PortBackend::Handles::OpenDevice(const std::string& device) {
    port = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port < 0) return Errno();
    // No sharing: the lock keeps out every other program that asks (root
    // included), TIOCEXCL keeps out plain opens by other users.
    if (flock(port, LOCK_EX | LOCK_NB) != 0 || ioctl(port, TIOCEXCL) != 0 || tcflush(port, TCIOFLUSH) != 0) {
        return Errno();
    }
    return kPortOk;
}

PortError PortBackend::Handles::ApplyLineSettings(const Dcb& dcb) {
    termios wanted{};
    if (!DcbToTermios(dcb, &wanted) || tcsetattr(port, TCSANOW, &wanted) != 0) return Errno();
    // tcsetattr succeeds when any part of the request took: read it back.
    termios applied{};
    if (tcgetattr(port, &applied) != 0) return Errno();
    const tcflag_t checked = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    if ((applied.c_cflag & checked) != (wanted.c_cflag & checked) || cfgetospeed(&applied) != cfgetospeed(&wanted)) {
        return EINVAL;
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(port, TIOCMBIS, &lines) != 0 && !Unsupported(errno)) return Errno();
    hasCounters = ReadCounters(port, &counts);
    return kPortOk;
}

PortError PortBackend::Close() {
    Handles& h = *m_handles;
    if (h.port < 0) return EBADF;
    ioctl(h.port, TIOCNXCL);
    const int closed = ::close(h.port);
    const PortError error = closed != 0 ? Errno() : kPortOk;
    h.port = -1;
    h.Release();
    return error;
}

PortError PortBackend::ReadStatus(PortStatus* status) {
    Handles& h = *m_handles;
    int queued = 0;
    if (ioctl(h.port, FIONREAD, &queued) != 0) return Errno();
    status->waiting = static_cast<uint32_t>(std::max(queued, 0));
    status->errorFlags = 0;
    LineErrorCounts now;
    if (h.hasCounters && ReadCounters(h.port, &now)) {
        status->errorFlags = LineErrorFlags(h.counts, now);
        h.counts = now;  // reading the counters clears the errors, as the driver's error word would
    }
    return kPortOk;
}

PortError PortBackend::WaitForEvent(uint32_t ms, PortWait* outcome) {
    Handles& h = *m_handles;
    if (m_lostEvent.StillLost([this] { return ReceiveCount(); })) return WaitAfterLostEvent(ms, outcome);
    const uint32_t limit = m_lostEvent.WaitLimit(ms);
    for (;;) {
        pollfd fds[2] = {{h.port, POLLIN, 0}, {h.wake, POLLIN, 0}};
        const int n = ::poll(fds, 2, static_cast<int>(limit));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Errno();
        }
        const bool woken = (fds[1].revents & POLLIN) != 0;
        if (woken) h.DrainWake();
        if (fds[0].revents & POLLIN) {
            if (!woken) return EventCame(ms, outcome);
            // Woken as well: the wake is not waited for again.
            *outcome = m_lostEvent.Lose([this] { return ReceiveCount(); }) ? PortWait::Woken : PortWait::Event;
            return kPortOk;
        }
        // The line is gone (hang-up, adapter removed): a failed port call.
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return (fds[0].revents & POLLNVAL) ? EBADF : EIO;
        *outcome = woken ? PortWait::Woken : PortWait::TimedOut;
        return kPortOk;
    }
}

PortError PortBackend::WaitForWake(uint32_t ms) {
    bool woken = false;
    return m_handles->PollWake(ms, &woken);
}

PortError PortBackend::WaitAfterLostEvent(uint32_t ms, PortWait* outcome) {
    bool woken = false;
    const PortError error = m_handles->PollWake(ms, &woken);
    *outcome = woken ? PortWait::Woken : PortWait::TimedOut;
    return error;
}

uint32_t PortBackend::ReceiveCount() {
    int queued = 0;
    if (ioctl(m_handles->port, FIONREAD, &queued) != 0) return 0;
    return static_cast<uint32_t>(std::max(queued, 0));
}

PortError PortBackend::Handles::PollWake(uint32_t ms, bool* woken) {
    pollfd fd = {wake, POLLIN, 0};
    const int n = ::poll(&fd, 1, static_cast<int>(ms));
    *woken = n > 0;
    if (*woken) DrainWake();
    return n < 0 && errno != EINTR ? Errno() : kPortOk;
}

void PortBackend::EndWaits() {}  // poll leaves nothing in flight

PortError PortBackend::Wake() {
    const uint64_t one = 1;
    if (m_handles->wake >= 0 && ::write(m_handles->wake, &one, sizeof one) < 0) return Errno();
    return kPortOk;
}

void PortBackend::Handles::DrainWake() {
    uint64_t value = 0;
    if (::read(wake, &value, sizeof value) < 0) return;  // EAGAIN: another wait took it
}

PortError PortBackend::Read(uint8_t* buffer, uint32_t length, uint32_t* count) {
    *count = 0;
    const ssize_t n = ::read(m_handles->port, buffer, length);
    if (n > 0) *count = static_cast<uint32_t>(n);
    if (n >= 0 || errno == EAGAIN || errno == EINTR) return kPortOk;  // nothing there after all
    return Errno();
}

const uint32_t PortBackend::kLargestWrite = UINT32_MAX;

PortError PortBackend::Write(const uint8_t* buffer, uint32_t length, uint32_t* count, const WhileWaiting&, int,
                            bool* gaveUp) {
    *count = 0;
    *gaveUp = false;
    for (;;) {
        const ssize_t n = ::write(m_handles->port, buffer, length);
        if (n > 0) {
            *count = static_cast<uint32_t>(n);
            return kPortOk;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return kPortOk;  // the queue is full
        return n == 0 ? EIO : Errno();
    }
}

PortError PortBackend::WaitWritable(const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp) {
    // Without a limit; in slices when someone wants to act meanwhile.
    *gaveUp = false;
    const int slice = whileWaiting ? intervalMs : -1;
    for (;;) {
        pollfd out = {m_handles->port, POLLOUT, 0};
        const int n = ::poll(&out, 1, slice);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Errno();
        if (n == 0) {
            if (whileWaiting(0)) continue;
            *gaveUp = true;
            return kPortOk;
        }
        if (out.revents & POLLOUT) return kPortOk;
        return (out.revents & POLLNVAL) ? EBADF : EIO;
    }
}

PortError PortBackend::OutputQueued(uint32_t* queued) {
    *queued = 0;
    int bytes = 0;
    if (ioctl(m_handles->port, TIOCOUTQ, &bytes) != 0) return Errno();
    *queued = static_cast<uint32_t>(std::max(bytes, 0));
    return kPortOk;
}

bool PortBackend::IsPseudoTerminal() const {
    // Unix98 pseudo-terminal slaves have the character majors 136 to 143.
    struct stat info {};
    if (m_handles->port < 0 || fstat(m_handles->port, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const unsigned int deviceMajor = major(info.st_rdev);
    return deviceMajor >= 136 && deviceMajor <= 143;
}

PortError PortBackend::DrainOutput() {
    while (tcdrain(m_handles->port) != 0) {
        if (errno != EINTR) return Errno();
    }
    return kPortOk;
}

PortError PortBackend::DiscardInput() {
    if (m_handles->port >= 0 && tcflush(m_handles->port, TCIFLUSH) != 0) return Errno();
    return kPortOk;
}
