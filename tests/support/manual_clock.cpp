/*
 * Moves the clock on at each wait, then runs the hook with the waiter's lock released, so the hook
 * may take it.
 */
#include "support/manual_clock.h"

ManualClock::~ManualClock() {
    if (m_installed) platform::SetClock(m_previous);
}

ManualClock& ManualClock::Install() {
    m_previous = platform::SetClock(this);
    m_installed = true;
    return *this;
}

void ManualClock::WaitFor(std::condition_variable&, std::unique_lock<std::mutex>& lock, uint32_t ms) {
    Advance(ms < m_longestStep ? ms : m_longestStep);
    if (m_hook) {
        lock.unlock();
        m_hook(Now());
        lock.lock();
    }
}
