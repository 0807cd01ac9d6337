#include "platform/tick.h"

#include <time.h>

namespace platform {

uint32_t HostTickCount() {
    // The coarse clock is exact to the kernel's tick (a few ms at most),
    // plenty for limits of seconds, and cheap enough to read before every
    // byte a reader takes.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

}  // namespace platform
