#pragma once
// The millisecond tick count and the waits measured against it.
//
// Every time limit of the program is a difference of two tick counts taken
// modulo 2^32. The clock is a seam: tests install a manual clock so that a
// 10 s reply limit or a wrap of the counter through 0 is checked without
// waiting for it.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

class TickClock {
public:
    virtual ~TickClock() = default;
    // Milliseconds, 32 bits, wrapping after about 49.7 days.
    virtual uint32_t Now() = 0;
    // Waits on `cv` (its mutex held through `lock`) until it is notified or
    // `ms` milliseconds of this clock have passed; may return early.
    virtual void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         uint32_t ms) = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

// The host's monotonic millisecond counter, the one the monotonic clock
// reads (one definition per host: tick_linux.cpp, tick_win32.cpp).
uint32_t HostTickCount();

// The monotonic clock, whatever is installed.
TickClock& SystemClock();
// The clock in use: the monotonic clock unless a test installed another.
TickClock& Clock();
// Installs `clock` (nullptr: the monotonic clock again); returns the one it replaces.
TickClock* SetClock(TickClock* clock);

inline uint32_t GetTickCount() { return Clock().Now(); }
inline void Sleep(uint32_t ms) { Clock().Sleep(ms); }

// Milliseconds elapsed from `start` to `now`, modulo 2^32.
inline uint32_t TicksSince(uint32_t start, uint32_t now) { return now - start; }

}  // namespace platform
