#pragma once
// A tick clock that only moves when a waiter waits or a test says so: a wait
// of N ms returns at once with the clock N ms later. An optional hook runs at
// every wait (with no lock held) so a test can make bytes "arrive" at a given
// moment.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

#include "platform/tick.h"

class ManualClock final : public platform::TickClock {
public:
    explicit ManualClock(uint32_t start) : m_now(start) {}
    ~ManualClock() override;

    uint32_t Now() override { return m_now.load(); }
    void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms) override;
    void Sleep(uint32_t ms) override { Advance(ms); }

    void Advance(uint32_t ms) { m_now.fetch_add(ms); }
    // Caps each wait at `ms`, so that time moves in steps no longer than that.
    void SetLongestStep(uint32_t ms) { m_longestStep = ms; }
    void OnWait(std::function<void(uint32_t now)> hook) { m_hook = std::move(hook); }
    // Installs this clock; the destructor restores the one it replaced.
    ManualClock& Install();

private:
    std::atomic<uint32_t> m_now;
    uint32_t m_longestStep = UINT32_MAX;
    std::function<void(uint32_t)> m_hook;
    bool m_installed = false;
    platform::TickClock* m_previous = nullptr;
};

// Real waits while bytes are moving, jumps while the line is quiet: a wait
// first waits up to `quiet` real time for the writer; only when nothing
// came does the clock move on, by the wait or by the jump (kQuietJumpMs
// unless given), whichever is longer. So a transfer runs at the speed of
// the pty, and a time limit runs out as soon as the line has gone quiet,
// without waiting for it, also when the reader waits in short slices to
// keep a window alive. A shorter jump tells which of two limits ran out.
// A jump is the waiting thread's own: several units in one process each
// wait on a line of their own, and one unit's quiet line (a fault) must not
// run out a time limit of another that is busy moving its bytes.
class QuietLineClock final : public platform::TickClock {
public:
    // Longer than any time limit of the program (a flash piece's 512 s).
    static constexpr uint32_t kQuietJumpMs = 600000;

    explicit QuietLineClock(uint32_t start, std::chrono::milliseconds quiet = std::chrono::milliseconds(500),
                            uint32_t jumpMs = kQuietJumpMs)
        : m_now(start), m_quiet(quiet), m_jumpMs(jumpMs) {
        m_previous = platform::SetClock(this);
    }
    ~QuietLineClock() override { platform::SetClock(m_previous); }
    uint32_t Now() override { return m_now.load() + Jumped(); }
    void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms) override {
        if (cv.wait_for(lock, m_quiet) == std::cv_status::timeout) Jumped() += std::max(ms, m_jumpMs);
    }
    void Sleep(uint32_t ms) override {
        const uint32_t now = m_now.fetch_add(ms) + ms;
        if (m_sleepHook) m_sleepHook(now);
    }
    // Runs after each Sleep with the clock's new time: something of the
    // test's (an adapter plugged in) happens at a given moment of a wait.
    void OnSleep(std::function<void(uint32_t now)> hook) { m_sleepHook = std::move(hook); }

private:
    // How far this thread's waits have jumped on this clock.
    uint32_t& Jumped() {
        thread_local uint64_t clock = 0;
        thread_local uint32_t jumped = 0;
        if (clock != m_serial) {
            clock = m_serial;
            jumped = 0;
        }
        return jumped;
    }
    // Tells this clock from an earlier one made at the same address.
    static uint64_t NextSerial() {
        static std::atomic<uint64_t> serial{0};
        return ++serial;
    }

    const uint64_t m_serial = NextSerial();
    std::atomic<uint32_t> m_now;
    std::chrono::milliseconds m_quiet;
    uint32_t m_jumpMs;
    std::function<void(uint32_t)> m_sleepHook;
    platform::TickClock* m_previous = nullptr;
};

// The program's clock running a second ahead at every look, its real waits
// kept: a limit on that clock (a connect's 5 s, the wait for a server's
// first answers) passes within a few of its slices.
class RushingClock final : public platform::TickClock {
public:
    RushingClock() { m_previous = platform::SetClock(this); }
    ~RushingClock() override { platform::SetClock(m_previous); }
    uint32_t Now() override { return m_now += 1000; }
    void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms) override {
        platform::SystemClock().WaitFor(cv, lock, ms);
    }
    void Sleep(uint32_t) override {}

private:
    std::atomic<uint32_t> m_now{0};
    platform::TickClock* m_previous = nullptr;
};
