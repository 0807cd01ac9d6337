/*
 * Reduces the endings of several runs to one exit status and one failure text. Outcomes, error
 * boxes and usage errors gather in RunTally; ExitStatus takes the worst of them, and FailureText
 * names the first cause that applies.
 */
#include "jobs/run_tally.h"

#include <algorithm>

#include "platform/termination.h"

int StatusOf(const protocol::Outcome& outcome) {
    switch (outcome.ending) {
        case protocol::Ending::Complete: return 0;
        case protocol::Ending::Refused:
        case protocol::Ending::LineFailure:
        case protocol::Ending::Stopped: return 1;  // the request to end gives the status
        case protocol::Ending::NotStarted:
        case protocol::Ending::FileError: return 2;
    }
    return 2;
}

// The flag, not the text, marks the first box, so an empty first text is not replaced by a later
// one.
void RunTally::ErrorBox(std::string_view text) {
    if (!m_errorBox) m_firstErrorText = text;
    m_errorBox = true;
}

int RunTally::ExitStatus() const {
    int status = m_errorBox || m_usageError ? 2 : 0;
    for (const protocol::Outcome& outcome : m_outcomes) status = std::max(status, StatusOf(outcome));
    return status;
}

// The pointer goes into m_outcomes, so a later Record can leave it dangling.
const protocol::Outcome* RunTally::FirstFailure() const {
    const auto failed = std::find_if(m_outcomes.begin(), m_outcomes.end(), [](const auto& o) { return !o.Complete(); });
    return failed == m_outcomes.end() ? nullptr : &*failed;
}

// Status 0 gives no text even with a signal pending; for any other status the signal comes before
// all other causes.
std::string FailureText(int status, const RunTally& tally, const std::string& lineFailure, const std::string& otherwise) {
    if (status == 0) return {};
    if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
        return "stopped by " + std::string(platform::TerminationName(signalNumber));
    }
    if (!lineFailure.empty()) return "the line failed: " + lineFailure;
    if (const protocol::Outcome* failed = tally.FirstFailure()) return protocol::Describe(*failed);
    if (!otherwise.empty()) return otherwise;
    return tally.FirstErrorText().empty() ? "exit status " + std::to_string(status) : tally.FirstErrorText();
}
