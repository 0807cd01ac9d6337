#pragma once
// How the runs on a unit ended, counted as they end: the exit status and
// the failure a record names come from these values, never from log text.
#include <string>
#include <string_view>
#include <vector>

#include "protocol/outcome.h"

// 0 complete; 1 refused by the unit, failed on the line or stopped (the
// request to end gives the status); 2 not started or a file error.
int StatusOf(const protocol::Outcome& outcome);

class RunTally {
public:
    void Record(const protocol::Outcome& outcome) { m_outcomes.push_back(outcome); }
    // An error box was shown, with `text` (a run that could not start).
    void ErrorBox(std::string_view text);
    // The values of a run could not be put in place (nothing was sent).
    void UsageError() { m_usageError = true; }

    // 0 every run did all it set out to do, 1 one was refused by the unit or
    // failed on the line, 2 an error box, a run that did not start, or bad usage.
    int ExitStatus() const;
    size_t RunsDone() const { return m_outcomes.size(); }
    // The first run that did not complete, if one did not.
    const protocol::Outcome* FirstFailure() const;
    // The text of the first error box, "" when none was shown.
    const std::string& FirstErrorText() const { return m_firstErrorText; }

private:
    std::vector<protocol::Outcome> m_outcomes;
    bool m_errorBox = false;
    bool m_usageError = false;
    std::string m_firstErrorText;
};

// What ended a command or job that did not succeed, as a record says it:
// the signal, the line's failure, the first run on the unit that did not
// complete, `otherwise` (a job's own reason), the first error box, else
// the exit status. "" for status 0.
std::string FailureText(int status, const RunTally& tally, const std::string& lineFailure,
                        const std::string& otherwise = {});
