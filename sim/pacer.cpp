#include "sim/pacer.h"

#include <algorithm>
#include <limits>

namespace sim {

LinePacer::LinePacer(uint32_t bitsPerSecond) {
    if (bitsPerSecond == 0) return;
    m_byteTime = std::chrono::nanoseconds(uint64_t{1000000000} * kBitsPerByte / bitsPerSecond);
    if (m_byteTime.count() == 0) m_byteTime = std::chrono::nanoseconds(1);
    // 10 ms of line time, and at least one byte, may go in one burst.
    m_burst = std::max<std::chrono::nanoseconds>(m_byteTime, std::chrono::milliseconds(10));
}

void LinePacer::CapBurst(Clock::time_point now) {
    if (m_lineFreeAt < now - m_burst) m_lineFreeAt = now - m_burst;
}

size_t LinePacer::Allowance(Clock::time_point now) {
    if (!Limited()) return std::numeric_limits<size_t>::max();
    CapBurst(now);
    if (m_lineFreeAt >= now) return 0;
    return static_cast<size_t>((now - m_lineFreeAt) / m_byteTime);
}

void LinePacer::Consume(size_t bytes, Clock::time_point now) {
    if (!Limited()) return;
    CapBurst(now);
    m_lineFreeAt += m_byteTime * static_cast<int64_t>(bytes);
}

LinePacer::Clock::time_point LinePacer::NextByteAt(Clock::time_point now) {
    if (!Limited()) return now;
    CapBurst(now);
    return std::max(now, m_lineFreeAt + m_byteTime);
}

}  // namespace sim
