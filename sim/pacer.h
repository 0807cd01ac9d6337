#pragma once
// Paces one direction of the line to a bit rate, 10 bits per byte (start,
// 8 data, stop), as a token bucket over a monotonic time. Pure: the caller
// passes the time.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace sim {

class LinePacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr uint32_t kBitsPerByte = 10;
    static constexpr int64_t kMaxBurst = 256;

    // bitsPerSecond 0: no limit.
    explicit LinePacer(uint32_t bitsPerSecond);

    bool Limited() const { return m_byteTime.count() > 0; }
    // Bytes that may pass at `now`.
    size_t Allowance(Clock::time_point now);
    void Consume(size_t bytes, Clock::time_point now);
    // When the next byte may pass (now or later).
    Clock::time_point NextByteAt(Clock::time_point now);

private:
    void CapBurst(Clock::time_point now);

    std::chrono::nanoseconds m_byteTime{0};
    std::chrono::nanoseconds m_burst{0};  // at most this much line time is saved up while idle
    Clock::time_point m_lineFreeAt{};     // when the bytes passed so far have left the line
};

}  // namespace sim
