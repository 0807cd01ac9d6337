#pragma once
// A trace of the line for a human: every byte of both directions, as one
// entry per line or payload, each with the milliseconds since the trace
// began and the direction ("->" sent, "<-" received):
//
//     0.012 -> ?1 IA1<CR>
//     0.031 <- @1 0 TR-MX8QN-L<CR>
//     0.040 -> 262144 bytes: 00 00 03 e8 5a 11 c2 90 ...
//
// A run of bytes reads as a line while it holds text (printable bytes,
// CR, LF, TAB, and bytes from 80h on for a code page's text) and ends at
// its CR; once a byte of another kind comes, or the run grows longer than
// any line, it is a payload and ends only when the other side speaks or
// the port closes. Control bytes in a line show as <CR>, <LF>, <TAB> or
// <xHH>. Of a payload the head is shown, or every byte.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "link/line_observer.h"

class LineTrace final : public LineObserver {
public:
    static constexpr size_t kHeadBytes = 16;
    static constexpr size_t kLongestLine = 256;

    // `sink` takes whole lines, each ending in "\n", one call per entry.
    LineTrace(std::function<void(std::string_view)> sink, bool everyPayloadByte);

    void OnLineBytes(LineDirection direction, const uint8_t* bytes, size_t count) override;
    void OnLineClosed() override;

private:
    struct Run {
        LineDirection direction = LineDirection::Sent;
        uint32_t startMs = 0;
        std::string bytes;
        bool payload = false;
    };

    void Take(LineDirection direction, uint8_t byte, uint32_t now);
    void Flush();
    std::string Entry(const Run& run) const;

    std::function<void(std::string_view)> m_sink;
    bool m_everyPayloadByte;
    uint32_t m_start;
    std::mutex m_lock;
    std::optional<Run> m_run;
};
