/*
 * Aborts on a finding, and installs a counted clock whose destructor restores the previous one, so
 * nested clocks must end in reverse order.
 */
#include "fuzzers/fuzz_clock.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void Fail(const std::string& what) {
    std::fprintf(stderr, "FINDING: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

StepClock::StepClock(uint32_t start) : m_now(start) { m_previous = platform::SetClock(this); }

StepClock::~StepClock() { platform::SetClock(m_previous); }

void StepClock::WaitFor(std::condition_variable&, std::unique_lock<std::mutex>& lock, uint32_t ms) {
    uint32_t waited = ms;
    if (m_arrival) {
        lock.unlock();
        uint32_t before = ms;
        // Of a 50 ms wait, true with 20 advances 20; false advances all 50.
        if (m_arrival(ms, &before)) waited = before;
        lock.lock();
    }
    m_now += waited;
}

}  // namespace fuzz
