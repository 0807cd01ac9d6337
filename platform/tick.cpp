/*
 * Gives the program one replaceable clock: Clock() follows an atomic pointer that starts at the
 * built-in clock, and SetClock swaps it. The pointer is not owned, so a clock set here must
 * outlive its use.
 */
#include "platform/tick.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

class MonotonicClock final : public TickClock {
public:
    uint32_t Now() override { return HostTickCount(); }
    void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 uint32_t ms) override {
        // May return early, on a notify or a spurious wake-up; the caller has to check its
        // condition again.
        cv.wait_for(lock, std::chrono::milliseconds(ms));
    }
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

MonotonicClock g_monotonic;
std::atomic<TickClock*> g_clock{&g_monotonic};

}  // namespace

TickClock& SystemClock() { return g_monotonic; }

TickClock& Clock() { return *g_clock.load(std::memory_order_acquire); }

TickClock* SetClock(TickClock* clock) {
    TickClock* previous = g_clock.exchange(clock ? clock : &g_monotonic, std::memory_order_acq_rel);
    // The built-in clock is reported as null, which SetClock takes to mean the same, so passing
    // the result back restores the earlier clock.
    return previous == &g_monotonic ? nullptr : previous;
}

}  // namespace platform
