#include "sim/pacer.h"

#include <algorithm>
#include <limits>

namespace sim {

LinePacer::LinePacer(uint32_t bitsPerSecond) {
    if (bitsPerSecond == 0) return;
    m_byteTime = std::chrono::nanoseconds(uint64_t{1000000000} * kBitsPerByte / bitsPerSecond);
    if (m_byteTime.count() == 0) m_byteTime = std::chrono::nanoseconds(1);
    // Time saved up while the line was idle goes out as one burst of at most
    // 10 ms of line time and at most kMaxBurst bytes, at least one byte: a
    // receiver with a small buffer sees the bytes come as evenly as from a UART.
    m_burst = std::min<std::chrono::nanoseconds>(std::chrono::milliseconds(10), m_byteTime * kMaxBurst);
    m_burst = std::max(m_burst, m_byteTime);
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
