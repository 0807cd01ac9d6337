/*
 * Keeps the first failure of each kind while a unit's job runs, then words it once the exit status
 * is known: 1 reads as failed, other values as an error.
 */
#include "cli/runners/unit_result.h"

void UnitResult::NoteOutcome(const protocol::Outcome& outcome) {
    // A later run that completes does not clear the first failure, and a later failure does not
    // replace it.
    if (!outcome.Complete() && !failure) failure = outcome;
}

void UnitResult::NoteStepEnded(uint32_t line, int stepStatus) {
    if (stepStatus == 0) ++stepsDone;
    if (stepStatus != 0 && failedLine == 0) failedLine = line;
}

void UnitResult::NoteError(const std::string& line) {
    if (firstError.empty()) firstError = line;
}

namespace {

std::string FlashLineFailureText(const UnitResult& unit) {
    // Appended, not chained: GCC 12 at -O3 warns of an overlap in a chain of +.
    std::string text = "failed";
    if (unit.failure && unit.failure->EndedEarly()) {
        text.append(" at piece ").append(std::to_string(unit.failure->piece)).append("/");
        return text.append(std::to_string(unit.failure->pieces)).append(" (").append(
            protocol::Describe({unit.failure->ending})).append(")");
    }
    if (unit.failure) return text.append(": ").append(protocol::Describe(*unit.failure));
    // The outer optional is set once a verify gave a verdict, the inner when it found a
    // difference: both set say verify, otherwise link.
    return text.append(unit.verify && *unit.verify ? ": verify" : ": link");
}

}  // namespace

std::string FlashFailureText(const UnitResult& unit) {
    return unit.status == 1 ? FlashLineFailureText(unit) : "error: " + unit.firstError;
}

std::string StepFailureText(const UnitResult& unit) {
    std::string text = unit.status == 1 ? "failed" : "error";
    if (unit.failedLine != 0) text.append(" at line ").append(std::to_string(unit.failedLine));
    if (unit.status == 1) return unit.failure ? text.append(" (").append(protocol::Describe(*unit.failure)).append(")") : text;
    return text.append(": ").append(unit.firstError);
}

// Status 0 gives false too: what counts is a status 1 that neither a run nor a verify difference
// explains.
bool FlashWentWell(const UnitResult& unit) { return unit.status == 1 && !unit.failure && !(unit.verify && *unit.verify); }
