/*
 * Opens a new pseudo-terminal or an existing serial device as the line, tracks who has the pty's
 * slave open, and closes the line again. OpenPty or OpenDevice fills the descriptors the other
 * methods work on, and a held slave of -1 is how those tell a device from a pty. ReadWatch turns
 * inotify events into open and session counts, and Undelivered uses them to learn whether anybody
 * is left to take the bytes. An open that fails partway leaves its descriptors in place for Close,
 * which the destructor runs as well.
 */
#include "sim/served_line.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {
namespace {

// errno is read here, so nothing that may change it can come between the failed call and this one.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool MakeRaw(int fd, speed_t speed) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    // cfmakeraw leaves stop bits and hardware flow control as they were, so settings of an earlier
    // user of the device would otherwise survive.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

bool SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

ServedLine::~ServedLine() { Close(); }

bool ServedLine::OpenPty(const std::string& linkPath, std::string* error) {
    char name[PATH_MAX] = {};
    if (openpty(&m_fd, &m_heldSlave, name, nullptr, nullptr) != 0) {
        *error = SystemError("openpty");
        return false;
    }
    m_path = name;
    fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    fcntl(m_heldSlave, F_SETFD, FD_CLOEXEC);
    if (!MakeRaw(m_heldSlave, B19200) || !SetNonBlocking(m_fd)) {
        *error = SystemError(m_path);
        return false;
    }
    // The watch starts only after openpty has opened the held slave, so the unit's own open is not
    // counted as a peer's.
    if (!StartWatch(error)) return false;
    if (!linkPath.empty()) {
        struct stat info {};
        // An old link of ours (or anyone's) is replaced; any other file is left alone.
        if (lstat(linkPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) ::unlink(linkPath.c_str());
        if (symlink(m_path.c_str(), linkPath.c_str()) != 0) {
            *error = SystemError("symlink " + linkPath);
            return false;
        }
        // Set only once the link exists, so Close does not go after a file that stood in the way.
        m_link = linkPath;
    }
    return true;
}

bool ServedLine::StartWatch(std::string* error) {
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch < 0 || inotify_add_watch(m_watch, m_path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        *error = SystemError("inotify on " + m_path);
        return false;
    }
    return true;
}

bool ServedLine::OpenDevice(const std::string& path, std::string* error) {
    // O_NONBLOCK also keeps the open itself from waiting for a carrier, since CLOCAL is set only
    // afterwards.
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0 || !MakeRaw(m_fd, B19200) || tcflush(m_fd, TCIOFLUSH) != 0) {
        *error = SystemError(path);
        return false;
    }
    m_path = path;
    return true;
}

// Drains the watch and returns just the last change: an open and its close read together give
// Closed, though both session counts have moved on.
ServedLine::PeerChange ServedLine::ReadWatch() {
    PeerChange change = PeerChange::None;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_watch, buffer, sizeof buffer);
        if (n <= 0) return change;
        for (ssize_t at = 0; at < n;) {
            inotify_event event{};
            std::memcpy(&event, buffer + at, sizeof event);
            at += static_cast<ssize_t>(sizeof event + event.len);
            if (event.mask & IN_OPEN) {
                // Only a rise from 0 begins a session: two overlapping opens and their two closes
                // make one session and one end.
                if (m_peerOpens++ == 0) ++m_sessions;
                change = PeerChange::Opened;
            } else if ((event.mask & IN_CLOSE) && m_peerOpens > 0) {
                if (--m_peerOpens == 0) {
                    ++m_sessionsEnded;
                    // The tool is gone: a new session must be able to open the slave.
                    ioctl(m_heldSlave, TIOCNXCL);
                    change = PeerChange::Closed;
                }
            }
        }
    }
}

bool ServedLine::Undelivered() {
    if (m_heldSlave < 0) {
        int queued = 0;
        return ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0;
    }
    // The tool side has gone: nobody will take them.
    ReadWatch();
    if (!PeerOpen()) return false;
    // Polled first: a poll moves what the master wrote on into the slave's
    // input, which FIONREAD alone would not count yet. FIONREAD then counts
    // it whatever the tool's VMIN (which decides when a poll says readable).
    pollfd input = {m_heldSlave, POLLIN, 0};
    if (::poll(&input, 1, 0) == 1 && (input.revents & POLLIN) != 0) return true;
    int waiting = 0;
    return ioctl(m_heldSlave, FIONREAD, &waiting) == 0 && waiting > 0;
}

void ServedLine::CloseWhenDelivered(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool delivered = !Undelivered();
    while (!delivered && std::chrono::steady_clock::now() < deadline) {
        ::poll(nullptr, 0, 1);
        delivered = !Undelivered();
    }
    // A device's driver queue is empty now; its UART may still hold a few bytes.
    if (delivered && m_heldSlave < 0 && m_fd >= 0) tcdrain(m_fd);
    Close();
}

void ServedLine::Close() {
    if (!m_link.empty()) {
        char target[PATH_MAX] = {};
        const ssize_t n = readlink(m_link.c_str(), target, sizeof target - 1);
        // The link goes only if it still points at this slave; another run may have put its own
        // there since.
        if (n > 0 && m_path == std::string(target, static_cast<size_t>(n))) ::unlink(m_link.c_str());
        m_link.clear();
    }
    for (int* fd : {&m_watch, &m_heldSlave, &m_fd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

}  // namespace sim
