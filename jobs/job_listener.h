#pragma once
// What a job tells whoever runs it, as values, in the order it happens: the
// command's log lines, the readings of a transfer on the wire, the retries
// and repairs, the problems the job itself meets, how each run on the unit
// ended, the verify's verdict, how much of a write landed, the end of a
// recipe's step. A job reports through this alone: it never writes to a
// standard stream or asks a front end. A front end presents what it hears
// (the console as lines, a progress line, status lines, a table of units).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "protocol/outcome.h"
#include "toolkit/transfer_progress.h"

// A problem the job meets and says, as the window's error box or as a
// line of its own.
enum class ProblemKind {
    ErrorBox,  // the text of the box the window shows ("File Oepn Error.")
    Refusal,   // the job's own reason why it does not go on ("no such ID: 7")
};

class JobListener {
public:
    virtual ~JobListener() = default;

    // A log line, its bytes as the command wrote them (no line end).
    virtual void OnLogLine(std::string_view /*bytes*/) {}
    // A reading of the transfer on the way; a transfer's last reading is
    // followed by OnTransferEnded.
    virtual void OnProgress(const toolkit::TransferProgress& /*reading*/) {}
    virtual void OnTransferEnded() {}
    // Piece `piece` failed and is tried again: the `retry`th retry.
    virtual void OnRetry(uint32_t /*piece*/, uint32_t /*retry*/) {}
    // The pieces written again after the verify that now match the image.
    virtual void OnRepaired(const std::vector<uint32_t>& /*pieces*/) {}
    virtual void OnProblem(ProblemKind /*kind*/, std::string_view /*text*/) {}
    // A line the job says about itself that is neither log nor problem
    // ("resuming at piece 3 of 8").
    virtual void OnNote(std::string_view /*text*/) {}
    // How one run on the unit ended.
    virtual void OnOutcome(const protocol::Outcome& /*outcome*/) {}
    // `difference`: the first offset that differs; nothing when verified.
    virtual void OnVerify(const std::optional<uint64_t>& /*difference*/) {}
    // A write ended with `bytes` of the image in the unit's flash: the whole
    // pieces the unit took (the image's length once every piece was taken).
    virtual void OnWritten(uint64_t /*bytes*/) {}
    // A recipe's step on line `line` ended with `status`.
    virtual void OnStepEnded(uint32_t /*line*/, int /*status*/) {}
    // A line of the run's records (--report, --log) could not be written.
    virtual void OnRecordLost() {}
};
