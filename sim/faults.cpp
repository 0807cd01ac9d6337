/*
 * Turns a command's outcome into the transmissions to send under the configured faults.
 * FaultApplies is the common gate; behind it, ShapeOutcome drops, delays, cuts or corrupts outputs
 * and sets flags for the block that follows. Nothing is remembered between calls, so the command
 * number is passed in each time.
 */
#include "sim/faults.h"

namespace sim {

// A faultOn of 0 hits every command, a faultOn of 3 only command 3.
bool FaultApplies(const FaultSettings& faults, uint64_t command) {
    return faults.faultOn == 0 || faults.faultOn == command;
}

char OtherId(char id) { return id == '2' ? '3' : '2'; }

ShapedOutcome ShapeOutcome(const FaultSettings& faults, Outcome outcome, uint64_t command) {
    ShapedOutcome shaped;
    const bool hit = FaultApplies(faults, command);
    const bool startsBlock = !outcome.outputs.empty() && outcome.outputs.front().kind == Output::Kind::GoAhead;
    if (hit && faults.noReply) {
        shaped.cancelBlock = startsBlock;
        return shaped;
    }
    for (Output& output : outcome.outputs) {
        Transmission t;
        t.bytes = std::move(output.bytes);
        if (output.kind == Output::Kind::Payload) {
            // Corruption comes before the cut, so its index counts in the full payload: with byte
            // 10 corrupted and a cut to 4, the four bytes go out unchanged.
            if (const auto index = CorruptedByteIn(faults, command, 0, t.bytes.size())) {
                t.bytes[*index] = Corrupted(t.bytes[*index]);
            }
            if (hit && faults.shortPayload && *faults.shortPayload < t.bytes.size()) t.bytes.resize(*faults.shortPayload);
            if (!t.bytes.empty()) shaped.transmissions.push_back(std::move(t));
            continue;
        }
        if (hit) {
            t.delayMs = faults.lateReplyMs;
            t.byteGapMs = faults.splitReplyMs;
        }
        shaped.transmissions.push_back(std::move(t));
        if (hit && faults.wrongId && output.kind == Output::Kind::GoAhead) {
            // "@<id> 0": the ID is the second byte. The block ends here.
            uint8_t& id = shaped.transmissions.back().bytes[1];
            id = static_cast<uint8_t>(OtherId(static_cast<char>(id)));
            shaped.cancelBlock = true;
            return shaped;
        }
    }
    // Decided at the go-ahead: flash takes a payload as it comes, so a refusal
    // known only at its end would come too late to keep the flash as it was.
    shaped.refusePayload = hit && faults.refusePayload && startsBlock && outcome.expectPayload > 0;
    // A reset point at or beyond the expected length is ignored.
    if (hit && faults.resetInPayload && startsBlock && *faults.resetInPayload < outcome.expectPayload) {
        shaped.resetAfter = *faults.resetInPayload;
    }
    return shaped;
}

std::optional<size_t> CorruptedByteIn(const FaultSettings& faults, uint64_t command, uint64_t offset, size_t size) {
    if (!FaultApplies(faults, command) || !faults.corruptPayload) return std::nullopt;
    const uint64_t at = *faults.corruptPayload;
    // The first test keeps the unsigned subtraction from wrapping. With at 300, offset 256 and
    // size 64, the result is index 44 of this chunk.
    if (at < offset || at - offset >= size) return std::nullopt;
    return static_cast<size_t>(at - offset);
}

bool StartsSilence(const FaultSettings& faults, uint64_t command) {
    return faults.silentForMs.has_value() && FaultApplies(faults, command);
}

}  // namespace sim
