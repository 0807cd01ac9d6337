/*
 * Gathers the bytes of one direction into a run and hands each finished run to the sink as one
 * entry. OnLineBytes feeds Take byte by byte; a change of direction, a CR in text or the closing
 * of the line leads to Flush, which formats through Entry. The lock covers the run and the sink
 * call alike, so a sink that calls back into the trace would deadlock.
 */
#include "link/line_trace.h"

#include <cstdio>

#include "platform/tick.h"

namespace {

constexpr uint8_t kCR = 0x0D;
constexpr uint8_t kLF = 0x0A;
constexpr uint8_t kTab = 0x09;
constexpr size_t kBytesPerRow = 16;

// Bytes from 80h on count as text here, yet Shown writes them as hex: 84h becomes <x84>.
bool IsTextByte(uint8_t byte) { return byte >= 0x20 ? byte != 0x7F : byte == kCR || byte == kLF || byte == kTab; }

std::string Shown(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else if (byte == kCR) {
            text += "<CR>";
        } else if (byte == kLF) {
            text += "<LF>";
        } else if (byte == kTab) {
            text += "<TAB>";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<x%02X>", byte);
            text += hex;
        }
    }
    return text;
}

std::string Hex(const std::string& bytes, size_t from, size_t count) {
    std::string text;
    for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<uint8_t>(bytes[i]));
        if (!text.empty()) text += ' ';
        text += hex;
    }
    return text;
}

}  // namespace

LineTrace::LineTrace(std::function<void(std::string_view)> sink, bool everyPayloadByte)
    : m_sink(std::move(sink)), m_everyPayloadByte(everyPayloadByte), m_start(platform::GetTickCount()) {}

void LineTrace::OnLineBytes(LineDirection direction, const uint8_t* bytes, size_t count) {
    const uint32_t now = platform::GetTickCount();
    std::lock_guard<std::mutex> lock(m_lock);
    for (size_t i = 0; i < count; ++i) Take(direction, bytes[i], now);
}

void LineTrace::OnLineClosed() {
    std::lock_guard<std::mutex> lock(m_lock);
    Flush();
}

void LineTrace::Take(LineDirection direction, uint8_t byte, uint32_t now) {
    if (m_run && m_run->direction != direction) Flush();
    // The stamp is taken at the run's first byte; later bytes leave it alone.
    if (!m_run) m_run = Run{direction, platform::TicksSince(m_start, now), {}, false};
    m_run->bytes += static_cast<char>(byte);
    // A payload never turns back into text, so a 0Dh inside binary data does not split it.
    if (m_run->payload) return;
    // The size already includes this byte: the 257th makes the run a payload, even if it is a CR.
    if (!IsTextByte(byte) || m_run->bytes.size() > kLongestLine) {
        m_run->payload = true;
    } else if (byte == kCR) {
        Flush();
    }
}

void LineTrace::Flush() {
    // Closing with nothing gathered writes no entry.
    if (!m_run) return;
    m_sink(Entry(*m_run));
    m_run.reset();
}

std::string LineTrace::Entry(const Run& run) const {
    char stamp[32];
    // 1234 ms reads as 1.234, the seconds padded to six places.
    std::snprintf(stamp, sizeof stamp, "%6u.%03u %s ", run.startMs / 1000, run.startMs % 1000,
                  run.direction == LineDirection::Sent ? "->" : "<-");
    if (!run.payload) return stamp + Shown(run.bytes) + "\n";
    std::string entry = stamp + std::to_string(run.bytes.size()) + " bytes:";
    if (!m_everyPayloadByte) {
        entry += ' ' + Hex(run.bytes, 0, kHeadBytes);
        if (run.bytes.size() > kHeadBytes) entry += " ...";
        return entry + "\n";
    }
    for (size_t row = 0; row < run.bytes.size(); row += kBytesPerRow) {
        char offset[32];
        // Offsets are in hex: 20 bytes give rows 00000000 and 00000010, the second with four
        // bytes.
        std::snprintf(offset, sizeof offset, "\n           %08zx  ", row);
        entry += offset + Hex(run.bytes, row, kBytesPerRow);
    }
    return entry + "\n";
}
