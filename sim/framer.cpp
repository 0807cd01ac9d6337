/*
 * Feed appends bytes to one buffer, and Next hands them out as raw pieces while payload is
 * outstanding and as lines otherwise. Next is called until it returns false. ExpectPayload has to
 * come before the next call of Next, or payload bytes already in the buffer are read as lines.
 */
#include "sim/framer.h"

#include <algorithm>

namespace sim {
namespace {
constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
}  // namespace

void Framer::Feed(std::span<const uint8_t> bytes) {
    // Bytes already handed out go first, so the buffer holds one line or piece at most.
    if (m_pos > 0) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_pos));
        m_pos = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

void Framer::ExpectPayload(size_t count) { m_payloadLeft += count; }

void Framer::Restart() {
    m_buffer.clear();
    m_pos = 0;
    m_scanned = 0;
    m_discarding = false;
    m_payloadLeft = 0;
}

bool Framer::Next(Event* event) {
    if (m_payloadLeft > 0) return NextPayload(event);
    return NextLine(event);
}

bool Framer::NextPayload(Event* event) {
    const size_t available = m_buffer.size() - m_pos;
    if (available == 0) return false;
    // A piece ends with the payload: with 10 bytes buffered and 4 left, 4 go out and the other 6
    // are read as lines.
    const size_t take = std::min(available, m_payloadLeft);
    event->kind = EventKind::Payload;
    event->line.clear();
    event->payload = std::span<const uint8_t>(m_buffer.data() + m_pos, take);
    m_pos += take;
    m_payloadLeft -= take;
    event->payloadComplete = m_payloadLeft == 0;
    return true;
}

bool Framer::NextLine(Event* event) {
    for (;;) {
        const auto begin = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_pos);
        const auto from = begin + static_cast<std::ptrdiff_t>(m_scanned);
        const auto cr = std::find(from, m_buffer.end(), kCR);
        if (cr == m_buffer.end()) {
            // Counted from m_pos, so it still holds after Feed has moved the bytes; the next
            // search covers only new ones.
            m_scanned = m_buffer.size() - m_pos;
            if (m_discarding) {
                m_pos = m_buffer.size();
                m_scanned = 0;
                return false;
            }
            // LF bytes do not count: 512 others still wait for a CR, the 513th makes the line
            // overlong.
            const size_t pending = static_cast<size_t>(std::count_if(
                begin, m_buffer.end(), [](uint8_t b) { return b != kLF; }));
            if (pending <= kLineLimit) return false;
            m_pos = m_buffer.size();
            m_scanned = 0;
            m_discarding = true;
            event->kind = EventKind::Overlong;
            event->line.clear();
            event->payload = {};
            event->payloadComplete = false;
            return true;
        }
        const bool dropped = m_discarding;
        event->line.clear();
        for (auto it = begin; it != cr; ++it) {
            if (*it != kLF) event->line.push_back(static_cast<char>(*it));
        }
        m_pos = static_cast<size_t>(cr - m_buffer.begin()) + 1;
        m_scanned = 0;
        m_discarding = false;
        if (dropped) continue;  // the tail of an overlong line
        // A line that came in together with its CR has not met the check above, so its length is
        // judged here.
        event->kind = event->line.size() > kLineLimit ? EventKind::Overlong : EventKind::Line;
        if (event->kind == EventKind::Overlong) event->line.clear();
        event->payload = {};
        event->payloadComplete = false;
        return true;
    }
}

}  // namespace sim
