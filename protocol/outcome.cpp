/*
 * Turns an ending into text in two ways: one unspaced word for programs that parse status lines,
 * and a phrase for people, which Describe extends with the piece reached when a transfer broke off
 * partway.
 */
#include "protocol/outcome.h"

namespace protocol {

const char* EndingWord(Ending ending) {
    switch (ending) {
        case Ending::Complete: return "complete";
        case Ending::NotStarted: return "not-started";
        case Ending::FileError: return "file-error";
        case Ending::Refused: return "refused";
        case Ending::LineFailure: return "line-failure";
        case Ending::Stopped: return "stopped";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; callers still get a
    // valid string, never null.
    return "unknown";
}

namespace {

const char* EndingText(Ending ending) {
    switch (ending) {
        case Ending::Complete: return "complete";
        case Ending::NotStarted: return "not started";
        case Ending::FileError: return "file error";
        case Ending::Refused: return "refused by the unit";
        case Ending::LineFailure: return "no reply or line failure";
        case Ending::Stopped: return "stopped";
    }
    return "unknown";
}

}  // namespace

std::string Describe(const Outcome& outcome) {
    std::string text = EndingText(outcome.ending);
    // Refused with piece 2 of 4 gives "refused by the unit at piece 2/4"; with 0 of 0 the phrase
    // stands alone.
    if (outcome.EndedEarly()) {
        text += " at piece " + std::to_string(outcome.piece) + "/" + std::to_string(outcome.pieces);
    }
    return text;
}

}  // namespace protocol
