#pragma once
// How one command ended, for whoever pressed Execute. The log pane shows the
// operator what happened in the unit's words and ours; this is the same
// ending as a value, so that an exit status or a summary never has to be
// read back out of log text.
#include <cstdint>
#include <string>

namespace protocol {

enum class Ending {
    Complete,     // the command did all it set out to do
    NotStarted,   // refused before anything was sent (an error box said why)
    FileError,    // a file could not be opened, read or written (an error box said which)
    Refused,      // the unit answered, but not with the go-ahead
    LineFailure,  // no reply in time, the line gone, or a send that failed
    Stopped,      // the program was asked to end (Ctrl+C, SIGTERM) and the run ended there
};

struct Outcome {
    Ending ending = Ending::NotStarted;
    // A transfer in pieces: the piece it ended in (1-based) and how many
    // there were; 0 of 0 for a command without pieces.
    uint32_t piece = 0;
    uint32_t pieces = 0;
    // Pieces tried again after a failure (a transfer with retries).
    uint32_t retries = 0;
    // Connections made again after the line was gone (a port over the network).
    uint32_t reconnects = 0;

    bool Complete() const { return ending == Ending::Complete; }
    // Ended in the middle of a transfer in pieces.
    bool EndedEarly() const { return !Complete() && pieces > 0 && piece > 0; }
};

inline Outcome Completed(uint32_t pieces = 0) { return {Ending::Complete, pieces, pieces, 0, 0}; }
inline Outcome EndedWith(Ending ending, uint32_t piece = 0, uint32_t pieces = 0) { return {ending, piece, pieces, 0, 0}; }

// One word for each ending, for status lines a program reads.
const char* EndingWord(Ending ending);
// For people: "complete", "refused by the unit at piece 2/4", ...
std::string Describe(const Outcome& outcome);

}  // namespace protocol
