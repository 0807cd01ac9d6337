/*
 * A wake is a count kept in an eventfd, so one sent before a wait begins still ends it; the wait
 * for room to write polls until the descriptor is writable, fails or is given up.
 */
#include "link/poll_waits_linux.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

PortError SignalWake(int wake) {
    const uint64_t one = 1;
    if (wake >= 0 && ::write(wake, &one, sizeof one) < 0) return HostError(static_cast<uint32_t>(errno));
    return kPortOk;
}

void DrainWake(int wake) {
    uint64_t value = 0;
    if (::read(wake, &value, sizeof value) < 0) return;  // EAGAIN: another wait took it
}

PortError WaitForWakeOn(int wake, uint32_t ms, bool* woken) {
    pollfd fd = {wake, POLLIN, 0};
    // UINT32_MAX becomes -1 here, which poll takes as no limit.
    const int n = ::poll(&fd, 1, static_cast<int>(ms));
    *woken = n > 0;
    if (*woken) DrainWake(wake);
    // A signal ends the wait early with *woken false, not as an error.
    return n < 0 && errno != EINTR ? HostError(static_cast<uint32_t>(errno)) : kPortOk;
}

PortError WaitUntilWritable(int fd, const Transport::WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp,
                            PortError (*broken)(int fd, short revents)) {
    *gaveUp = false;
    // Without a callback poll gets -1 and never returns 0, so the empty function is not called
    // below.
    const int slice = whileWaiting ? intervalMs : -1;
    for (;;) {
        pollfd out = {fd, POLLOUT, 0};
        const int n = ::poll(&out, 1, slice);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return HostError(static_cast<uint32_t>(errno));
        if (n == 0) {
            if (whileWaiting(0)) continue;
            *gaveUp = true;
            return kPortOk;
        }
        if (out.revents & POLLOUT) return kPortOk;
        return broken(fd, out.revents);
    }
}
