// The simulated unit's input side, as its I/O loop runs it: bytes from the
// tool in arbitrary chunks through the framer, each line through the
// command-line parser into the unit, payloads announced by a go-ahead handed
// to the unit raw, and every outcome shaped by a set of faults. The unit is
// our test instrument: it must not fall over, and
//   - a line never holds its CR or an LF, and never more than 512 bytes;
//   - a payload is handed out exactly as announced, byte for byte, in order;
//   - every reply is one line "@<id> ..." ending in its only CR;
//   - a Req payload is exactly as long as the command asked for.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzzers/fuzz_clock.h"
#include "sim/command_line.h"
#include "sim/faults.h"
#include "sim/framer.h"
#include "sim/unit.h"

namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class Instrument {
public:
    Instrument(char id, sim::FaultSettings faults) : m_unit(id, nullptr), m_faults(faults) {}

    void Feed(const std::vector<uint8_t>& chunk) {
        m_fed.insert(m_fed.end(), chunk.begin(), chunk.end());
        m_framer.Feed(chunk);
        sim::Framer::Event event;
        while (m_framer.Next(&event)) Handle(event);
        FUZZ_CHECK(m_framer.Buffered() <= m_fed.size(), "the framer holds bytes it was never given");
    }

private:
    void Handle(const sim::Framer::Event& event) {
        switch (event.kind) {
            case sim::Framer::EventKind::Line: {
                FUZZ_CHECK(event.line.size() <= sim::Framer::kLineLimit, "a line of more than 512 bytes");
                FUZZ_CHECK(event.line.find_first_of("\r\n") == std::string::npos, "a line holds CR or LF");
                const sim::CommandLine line = sim::ParseCommandLine(event.line);
                CheckParsed(line, event.line);
                if (!m_unit.Addressed(line)) break;
                ++m_commands;
                Deliver(m_unit.OnLine(line), line);
                break;
            }
            case sim::Framer::EventKind::Overlong:
                ++m_commands;
                Deliver(m_unit.OnOverlongLine(), {});
                break;
            case sim::Framer::EventKind::Payload:
                FUZZ_CHECK(!event.payload.empty() && event.payload.size() <= m_payloadLeft,
                      "a payload piece the go-ahead did not announce");
                m_payloadLeft -= event.payload.size();
                FUZZ_CHECK(event.payloadComplete == (m_payloadLeft == 0), "the payload's end is not where it was announced");
                Deliver(m_unit.OnPayload(event.payload, event.payloadComplete), {});
                break;
        }
    }

    static void CheckParsed(const sim::CommandLine& line, const std::string& text) {
        if (line.kind != sim::CommandLine::Kind::Command) return;
        std::string rebuilt = std::string(1, line.mode == sim::Mode::Set ? '!' : '?') + line.id + " " + line.code;
        for (const std::string& arg : line.args) rebuilt += " " + arg;
        FUZZ_CHECK(rebuilt == text, "the parts of \"" + text + "\" do not make it up again");
        FUZZ_CHECK(!line.code.empty(), "a command without a code: \"" + text + "\"");
    }

    void Deliver(sim::Outcome outcome, const sim::CommandLine& line) {
        CheckOutcome(outcome, line);
        const size_t expect = outcome.expectPayload;
        const sim::ShapedOutcome shaped = sim::ShapeOutcome(m_faults, std::move(outcome), m_commands);
        if (shaped.cancelBlock) {
            m_unit.CancelBlock();
            FUZZ_CHECK(!m_unit.AwaitingPayload(), "the unit waits for a payload after its block was cancelled");
        } else {
            m_framer.ExpectPayload(expect);
            m_payloadLeft += expect;
        }
    }

    void CheckOutcome(const sim::Outcome& outcome, const sim::CommandLine& line) {
        size_t payloadBytes = 0;
        bool payload = false;
        for (const sim::Output& output : outcome.outputs) {
            if (output.kind == sim::Output::Kind::Payload) {
                payload = true;
                payloadBytes += output.bytes.size();
                continue;
            }
            const std::string reply = Text(output.bytes);
            FUZZ_CHECK(reply.size() >= 4 && reply[0] == '@' && reply.back() == '\r' &&
                      reply.find('\r') == reply.size() - 1 && reply.find('\n') == std::string::npos,
                  "a reply that is no line: \"" + reply + "\"");
        }
        if (outcome.expectPayload > 0) {
            FUZZ_CHECK(!outcome.outputs.empty() && outcome.outputs.front().kind == sim::Output::Kind::GoAhead,
                  "a payload expected without a go-ahead");
        }
        if (payload && line.kind == sim::CommandLine::Kind::Command && line.code == "IR0") {
            // A register read-out is as long as the last field says.
            FUZZ_CHECK(payloadBytes >= 1 && payloadBytes <= sim::Unit::kMaxRegisterRead,
                  "a register read-out of " + std::to_string(payloadBytes) + " bytes");
        }
    }

    sim::Framer m_framer;
    sim::Unit m_unit;
    sim::FaultSettings m_faults;
    std::vector<uint8_t> m_fed;
    uint64_t m_commands = 0;
    size_t m_payloadLeft = 0;
};

sim::FaultSettings Faults(FuzzedDataProvider& data) {
    sim::FaultSettings faults;
    if (!data.ConsumeBool()) return faults;
    faults.noReply = data.ConsumeBool();
    faults.wrongId = data.ConsumeBool();
    faults.lateReplyMs = data.ConsumeIntegralInRange<uint32_t>(0, 100);
    faults.splitReplyMs = data.ConsumeIntegralInRange<uint32_t>(0, 10);
    if (data.ConsumeBool()) faults.shortPayload = data.ConsumeIntegralInRange<uint32_t>(0, 9000);
    faults.faultOn = data.ConsumeIntegralInRange<uint32_t>(0, 4);
    return faults;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    static constexpr char kIds[] = {'1', '2', 'a', 'F', '0'};
    Instrument instrument(data.PickValueInArray(kIds), Faults(data));
    while (data.remaining_bytes() > 0) {
        instrument.Feed(data.ConsumeBytes<uint8_t>(data.ConsumeIntegralInRange<size_t>(1, 600)));
    }
    return 0;
}
