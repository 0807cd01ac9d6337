#pragma once
// Turns what the unit wants to send into what goes onto the line, with the
// faults of the command line applied. Pure.
#include <cstdint>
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
};

// Whether the faults hit command number `command` (counted from 1).
bool FaultApplies(const FaultSettings& faults, uint64_t command);
// Another ID than `id` for the wrong-ID fault: "2", or "3" for unit 2.
char OtherId(char id);
ShapedOutcome ShapeOutcome(const FaultSettings& faults, Outcome outcome, uint64_t command);

}  // namespace sim
