#pragma once
// What one unit's job told while it ran, gathered so that a run of several
// units (a table of them, a station's slots) can say how each ended.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jobs/job_listener.h"
#include "protocol/outcome.h"

struct UnitResult {
    uint64_t written = 0;                           // the bytes of the image the unit took
    std::optional<std::optional<uint64_t>> verify;  // the verdict, once there was one
    std::vector<uint32_t> repaired;                 // the pieces written again after the verify
    std::optional<protocol::Outcome> failure;       // the first run that did not complete
    std::string firstError;                         // the first line on its standard error
    size_t stepsDone = 0;                           // a recipe's steps that succeeded
    uint32_t failedLine = 0;                        // the line of its first step that failed
    bool recordLost = false;                        // a line of --report or --log could not be written
    std::optional<int> status;

    void NoteOutcome(const protocol::Outcome& outcome);
    void NoteStepEnded(uint32_t line, int stepStatus);
    void NoteError(const std::string& line);
};

// Hears a job on the thread it runs on and gathers what it tells.
class UnitResultListener : public JobListener {
public:
    explicit UnitResultListener(UnitResult& result) : m_result(result) {}
    void OnOutcome(const protocol::Outcome& outcome) override { m_result.NoteOutcome(outcome); }
    void OnVerify(const std::optional<uint64_t>& difference) override { m_result.verify = difference; }
    void OnRepaired(const std::vector<uint32_t>& pieces) override { m_result.repaired = pieces; }
    void OnWritten(uint64_t bytes) override { m_result.written = bytes; }
    void OnStepEnded(uint32_t line, int status) override { m_result.NoteStepEnded(line, status); }
    void OnRecordLost() override { m_result.recordLost = true; }

private:
    UnitResult& m_result;
};

// A flash unit's result once its status is known: "failed at piece 2/4
// (refused by the unit)", "failed: verify", "error: File Oepn Error.", ...
std::string FlashFailureText(const UnitResult& unit);
// A recipe's: "failed at line 12 (refused by the unit)", "error at line 3: ..."
std::string StepFailureText(const UnitResult& unit);
// A flash write that did all it set out to do but for its record.
bool FlashWentWell(const UnitResult& unit);
