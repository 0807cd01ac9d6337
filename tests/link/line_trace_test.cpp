/*
 * Feeds scripted pieces of line traffic to a LineTrace and compares the whole text it emits with
 * the expected trace. Each case goes through one helper, which moves a manual clock, hands over
 * the bytes and closes the line at the end, so the times in the expected text are exact. The cases
 * cover text lines, payloads cut short after 16 bytes, and payloads dumped in full.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/line_trace.h"
#include "support/manual_clock.h"

namespace {

struct Step {
    LineDirection direction;
    std::string bytes;
    uint32_t afterMs;  // of the clock before these bytes come
};

std::string Trace(const std::vector<Step>& steps, bool everyByte = false) {
    // Starts at 1000, yet the first entry is expected at 0.000: times count from the trace's
    // start, not from the clock's zero.
    ManualClock clock(1000);
    clock.Install();
    std::string out;
    LineTrace trace([&out](std::string_view entry) { out += entry; }, everyByte);
    for (const Step& step : steps) {
        clock.Advance(step.afterMs);
        trace.OnLineBytes(step.direction, reinterpret_cast<const uint8_t*>(step.bytes.data()), step.bytes.size());
    }
    // Ends an entry still open, such as "@1" without its CR; without this call its text would be
    // missing from the result.
    trace.OnLineClosed();
    return out;
}

constexpr auto kSent = LineDirection::Sent;
constexpr auto kReceived = LineDirection::Received;

TEST(LineTrace, LinesPayloadsAndTheirTimes) {
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::string trace;
    };
    // The explicit length 4 keeps the leading NULs, which would otherwise end the literal; 4 + 996
    // gives the 1000 bytes expected.
    const std::string payload = std::string("\x00\x00\x03\xE8", 4) + std::string(996, 'A');
    // An entry bears the time of its first byte: pieces at 12 and 15 ms make one line at 0.012.
    const Row rows[] = {
        {"a cycle", {{kSent, "?1 IA1\r", 0}, {kReceived, "@1 0 ", 12}, {kReceived, "TR-MX8QN-L\r", 3}},
         "     0.000 -> ?1 IA1<CR>\n     0.012 <- @1 0 TR-MX8QN-L<CR>\n"},
        // Not text from its first byte: a payload, to the end of the trace.
        {"a control byte", {{kReceived, "\x01" "a\tb\r\n", 1500}}, "     1.500 <- 6 bytes: 01 61 09 62 0d 0a\n"},
        {"text with its controls shown", {{kReceived, "a\tb\n\x83\x68\r", 0}},
         "     0.000 <- a<TAB>b<LF><x83>h<CR>\n"},
        {"a payload after its line, ended by the reply",
         {{kSent, "!1 IFL 000000 1000\r", 0}, {kSent, payload.substr(0, 600), 1}, {kSent, payload.substr(600), 1},
          {kReceived, "@1 0\r", 40}},
         "     0.000 -> !1 IFL 000000 1000<CR>\n"
         "     0.001 -> 1000 bytes: 00 00 03 e8 41 41 41 41 41 41 41 41 41 41 41 41 ...\n"
         "     0.042 <- @1 0<CR>\n"},
        {"a line too long for a line is a payload", {{kSent, std::string(300, 'x'), 0}},
         "     0.000 -> 300 bytes: 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 ...\n"},
        {"the close ends a line without its CR", {{kReceived, "@1", 0}}, "     0.000 <- @1\n"},
    };
    for (const Row& row : rows) EXPECT_EQ(Trace(row.steps), row.trace) << row.name;
}

TEST(LineTrace, EveryPayloadByteWhenAsked) {
    // 3 + 17 = 20 bytes, so the dump needs a full row of 16 and a second of 4 at offset 0x10.
    const std::string payload = std::string("\x00\x01\x02", 3) + std::string(17, 'B');
    EXPECT_EQ(Trace({{kReceived, payload, 0}}, true),
              "     0.000 <- 20 bytes:\n"
              "           00000000  00 01 02 42 42 42 42 42 42 42 42 42 42 42 42 42\n"
              "           00000010  42 42 42 42\n");
}

}  // namespace
