#pragma once
// The execute lock: admits one command at a time. It is a try-lock that
// refuses a second command also on the thread that holds it (a click
// delivered while the flash page processes messages), which a recursive
// lock would let through.
#include <atomic>

class ExecuteLock {
public:
    bool TryEnter() {
        bool expected = false;
        return m_busy.compare_exchange_strong(expected, true);
    }
    void Leave() { m_busy.store(false); }
    bool IsHeld() const { return m_busy.load(); }

private:
    std::atomic<bool> m_busy{false};
};
