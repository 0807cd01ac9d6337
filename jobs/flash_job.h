#pragma once
// The flash job: a write of an image into the unit's flash (with its verify
// and the repair of the pieces that differ) or a read of the flash into a
// file, run as the flash transfer itself on a unit session: the same lines,
// bytes and files as the flash page, with pieces tried again, and a job
// that ended early noted in the journal so that it can go on where it
// stopped. It reports through its listener only and returns its record.
#include <cstdint>
#include <string>

#include "jobs/job_listener.h"
#include "jobs/job_record.h"
#include "jobs/run_tally.h"

class UnitSession;
class LineObserver;

// What the job is asked to do, as plain values.
struct FlashJobValues {
    std::string port;  // as given: COMn, a device path, a usb: name
    char id = '1';
    bool write = true;  // else a read
    std::string file;   // the image (write) or the receive file (read)
    uint32_t address = 0;
    uint32_t size = 0;  // a read's bytes
    bool verify = false;
    uint32_t retries = 0;          // pieces that may be tried again, repairs included
    uint32_t fromPiece = 0;        // the first piece to move; 0: the first
    bool resume = false;           // go on where the journal says the job stopped
    uint32_t stallLimitSeconds = 0;
    std::string recipe;    // a recipe's step: the recipe as given
    uint32_t line = 0;     // and the step's line in it
    // The session is open already, and stays open (a recipe's step); else
    // the job opens it after its own checks, and closes it.
    bool sessionOpen = false;
    LineObserver* trace = nullptr;  // the line's observer for the port the job opens
    std::string journalFolder;      // "" : the user's state folder
};

// How the job ended.
struct FlashJobResult {
    int status = 2;  // 0 done, 1 refused, failed on the line or differs, 2 not started, or the request to end's
    JobRecord record;        // as it ended with `status`
    uint32_t stoppedAt = 0;  // after an early end, the piece to go on from; else 0
    uint32_t pieces = 0;     // of the whole image or read

    // The record for a run whose status came to `status` (`loss`: why a
    // line of the run's own records was lost, counted in it; "" none).
    JobRecord RecordFor(int runStatus, const std::string& loss) const;

    // What the record's verdict and failure come from.
    RunTally tally;
    std::string lineFailure;
    bool compared = false;  // the verify read everything back
    bool differs = false;   // and found a difference it did not repair
};

// Runs the job on `session`: its checks and the image or the journal first,
// then the port (unless values.sessionOpen), then the transfers.
FlashJobResult RunFlashJob(const FlashJobValues& values, UnitSession& session, JobListener& listener);

// An image the flash page could send: "" for a regular file within its
// limit, and for one that does not exist (the page says so when it runs);
// else the reason.
std::string CheckImageFile(const std::string& path);

// The image pinned to a digest: "" when the SHA-256 of the file's bytes
// (the record's `sha256`) is `expected` (64 hexadecimal digits, either
// case), else the reason, with both digests in full.
std::string CheckImageDigest(const std::string& path, const std::string& expected);

// A file a Req writes into: "" for a regular file, and for one that does
// not exist yet; else the reason (a FIFO, a device or a folder could hold
// the program, and the port, for ever, or is no place for the bytes).
std::string CheckReceiveFile(const std::string& path);

// A read that goes on at `piece` appends to `file`, which must hold
// exactly the pieces before it: "" when it does (or the job writes, or
// starts at the first piece), else the reason.
std::string CheckReceiveFileFor(bool write, const std::string& file, uint32_t piece);
