#pragma once
// What every fuzz target shares: a check that stops the run with a message
// (a finding, as libFuzzer reports a crash), and a tick clock that moves only
// when a reader waits, so a time limit runs out at once and the same input
// always takes the same path.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/tick.h"

namespace fuzz {

// Prints `what` and aborts: libFuzzer keeps the input that did it.
[[noreturn]] void Fail(const std::string& what);

// A wait of N ms returns at once with the clock N ms later, unless the hook
// says something arrived first: it is called (with the reader's lock
// released) with the longest wait, and returns the milliseconds that passed
// before its bytes came, or nothing when nothing came.
class StepClock final : public platform::TickClock {
public:
    using Arrival = std::function<bool(uint32_t longestWait, uint32_t* waited)>;

    explicit StepClock(uint32_t start);
    ~StepClock() override;
    StepClock(const StepClock&) = delete;
    StepClock& operator=(const StepClock&) = delete;

    uint32_t Now() override { return m_now; }
    void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms) override;
    void Sleep(uint32_t ms) override { m_now += ms; }
    void OnWait(Arrival arrival) { m_arrival = std::move(arrival); }

private:
    uint32_t m_now;
    Arrival m_arrival;
    platform::TickClock* m_previous = nullptr;
};

}  // namespace fuzz

// The message is built only when the check fails: the checks run millions
// of times, most of them on every byte.
#define FUZZ_CHECK(condition, message) \
    do {                               \
        if (!(condition)) ::fuzz::Fail(message); \
    } while (false)
