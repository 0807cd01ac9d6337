/*
 * Lets one thread block on a descriptor while another can end that wait. Read polls the descriptor
 * together with a private pipe; Stop sets the flag and then writes a byte to the pipe. That byte
 * is not read back, so the pipe stays readable and the stop is lasting.
 */
#include "platform/stoppable_input.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {

StoppableInput::StoppableInput(int fd) : m_fd(fd) {
    // Without its pipe a read still works; it only cannot be ended early.
    if (::pipe(m_wake) == 0) {
        for (const int end : m_wake) ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_wake[1], F_SETFL, ::fcntl(m_wake[1], F_GETFL) | O_NONBLOCK);
    } else {
        m_wake[0] = m_wake[1] = -1;
    }
}

StoppableInput::~StoppableInput() {
    for (const int end : m_wake) {
        if (end >= 0) ::close(end);
    }
}

long long StoppableInput::Read(void* buffer, size_t length) {
    for (;;) {
        if (m_stopped) return kStopped;
        pollfd waits[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int ready = ::poll(waits, m_wake[0] >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno != EINTR) return -1;
        if (m_stopped) return kStopped;
        // After EINTR revents means nothing, so ready is tested first. A hang-up or error also
        // sets revents, and read() then reports it as 0 or -1.
        if (ready <= 0 || waits[0].revents == 0) continue;
        const ssize_t count = ::read(m_fd, buffer, length);
        // A descriptor left non-blocking by whoever started the program: poll again.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        return count;
    }
}

void StoppableInput::Stop() {
    // The flag goes first, so a reader woken by the byte already sees it.
    m_stopped = true;
    if (m_wake[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
    }
}

bool StoppableInput::StopEndsRead() { return true; }

}  // namespace platform
