#pragma once
// The faults of the command line, as decisions: what the unit wants to send
// turned into what goes onto the line, and which byte of a payload on its way
// in, and which command line, a fault hits. Pure.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/options.h"
#include "sim/unit.h"

namespace sim {

struct Transmission {
    std::vector<uint8_t> bytes;
    uint32_t delayMs = 0;    // wait before the first byte, counted from when the unit produced it
    uint32_t byteGapMs = 0;  // wait between two bytes; 0 sends the bytes together
};

struct ShapedOutcome {
    std::vector<Transmission> transmissions;
    // The go-ahead did not go out as such (--no-reply, --wrong-id): the
    // unit must not wait for a payload, and sends none.
    bool cancelBlock = false;
    // --refuse-payload: the unit takes the payload of the block it has just
    // said go-ahead to, stores none of it and answers the error reply.
    bool refusePayload = false;
    // --reset-in-payload: the unit takes only this many bytes of the block's
    // payload (Set), then resets and reads command lines again.
    std::optional<size_t> resetAfter;
};

// Whether the faults hit command number `command` (counted from 1).
bool FaultApplies(const FaultSettings& faults, uint64_t command);
// Another ID than `id` for the wrong-ID fault: "2", or "3" for unit 2.
char OtherId(char id);
ShapedOutcome ShapeOutcome(const FaultSettings& faults, Outcome outcome, uint64_t command);
// The byte of a payload piece that --corrupt-payload inverts: the piece
// holds `size` bytes from `offset` on in the payload of command `command`.
// Nothing when the fault does not fall into this piece.
std::optional<size_t> CorruptedByteIn(const FaultSettings& faults, uint64_t command, uint64_t offset, size_t size);
// What a corrupted byte becomes on the line.
constexpr uint8_t Corrupted(uint8_t byte) { return static_cast<uint8_t>(~byte); }
// Whether command `command` starts a silence (--silent-for), in which it is
// dropped unheard together with everything that follows until the silence ends.
bool StartsSilence(const FaultSettings& faults, uint64_t command);

}  // namespace sim
