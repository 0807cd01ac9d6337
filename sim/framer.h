#pragma once
// Splits the bytes received from the tool into command lines and block
// payloads. Pure: bytes in, events out; no I/O and no time.
//
// A line ends with CR; LF bytes are dropped. After the unit has said go-ahead
// to a block Set it calls ExpectPayload, and the next `count` bytes are handed
// out raw, whatever they hold, including bytes that came in the same read as
// the command line's CR.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

class Framer {
public:
    static constexpr size_t kLineLimit = 512;

    enum class EventKind {
        Line,      // `line` holds a command line without its CR
        Overlong,  // more than kLineLimit bytes without CR; the rest of that line is dropped
        Payload,   // `payload` holds the next piece of the expected payload
    };
    struct Event {
        EventKind kind = EventKind::Line;
        std::string line;
        std::span<const uint8_t> payload;  // valid until the next Feed
        bool payloadComplete = false;      // the last piece of the payload
    };

    void Feed(std::span<const uint8_t> bytes);
    // Takes the next event from the bytes fed so far; false when more bytes are needed.
    bool Next(Event* event);
    // The next `count` bytes are payload (count 0 does nothing).
    void ExpectPayload(size_t count);
    size_t PayloadOutstanding() const { return m_payloadLeft; }
    // The expected payload will not come: back to command lines.
    void CancelPayload() { m_payloadLeft = 0; }
    // As new: the bytes fed but not yet handed out, a line begun or being
    // dropped and a payload still expected are forgotten; the next byte fed
    // starts a line.
    void Restart();
    // Bytes fed but not yet handed out (the part of a line without CR included).
    size_t Buffered() const { return m_buffer.size() - m_pos; }

private:
    bool NextPayload(Event* event);
    bool NextLine(Event* event);

    std::vector<uint8_t> m_buffer;
    size_t m_pos = 0;          // first byte not yet handed out
    size_t m_scanned = 0;      // bytes after m_pos already known to hold no CR
    size_t m_payloadLeft = 0;
    bool m_discarding = false;  // inside an overlong line, until its CR
};

}  // namespace sim
