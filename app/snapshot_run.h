#pragma once
// Taking a snapshot of the unit through the main window's pages: each
// request is the page's own Req, run as Execute runs it (its log lines go
// to the log pane), under the execute lock for the whole snapshot, so no
// command runs in between. The window's selections are put back afterwards.
// Both front ends call this; neither builds a request of its own.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "app/unit_snapshot.h"

class UnitPages;

namespace snapshot {

enum class RunEnding {
    Complete,      // every request answered
    StepsFailed,   // every request ran; some had no reply (recorded as logged)
    Busy,          // a command was running: nothing sent
    FileError,     // a block's file could not be made: the run stopped
    LineGone,      // the line failed: the run stopped
    Interrupted,   // the program was asked to end: the run stopped
    Silent,        // the unit answered none of the last kUnansweredInARow requests: the run stopped
};

// Requests in a row without a reply after which a run takes the unit for
// one that does not answer (a unit switched off, another ID, a line to
// nowhere) rather than asking the rest at 10 s each: a glitch on the line
// costs one request, and the three take 30 s. A request the unit refuses
// is answered all the same (its error reply) and does not count.
inline constexpr size_t kUnansweredInARow = 3;

// The largest file read as a snapshot. A snapshot of every request with
// its blocks holds 188 lines, each the request and a few log lines of
// replies of at most 100 bytes (400 when every byte is escaped): well under
// 1 MiB. 16 MiB leaves room for that many times more, and is still read at
// once; anything larger (a device, a file given by mistake) is refused
// instead of read until memory runs out.
inline constexpr size_t kLargestSnapshotFile = size_t{16} << 20;

struct RunResult {
    RunEnding ending = RunEnding::Busy;
    Snapshot snapshot;    // whole when the ending is Complete or StepsFailed
    std::string problem;  // what stopped it, for a person
    bool Whole() const { return ending == RunEnding::Complete || ending == RunEnding::StepsFailed; }
};

// Told before each request: how many have run, of how many.
using Progress = std::function<void(size_t done, size_t total)>;

// The requests of PlanRequests(withBlocks) on `unit`'s pages; a block's
// payload goes into `blockFolder` (which exists), under BlockFileName.
RunResult TakeSnapshot(UnitPages& unit, bool withBlocks, const std::string& blockFolder, const Progress& progress);

// Where a snapshot's blocks lie: beside it, "FILE.blocks".
std::string BlockFolderOf(const std::string& snapshotPath);

// A snapshot's files while it is taken: a fresh folder of our own beside
// the file ("FILE.partial-<random>") holds the file and its blocks until
// every request has run, then they are put in place, so a run that stopped
// leaves no half file. Nothing of the user's is written through, followed
// or removed: an existing file (a folder of blocks) is replaced only with
// `replace`, and only once the new ones are whole; a link in their place is
// replaced, never what it points to. The work folder goes with this object.
class SnapshotFiles {
public:
    // Checks the places (a file where the file goes, a folder where the
    // blocks go, or nothing; the folder exists) and makes the work folder,
    // which also proves the folder can be written.
    SnapshotFiles(std::string path, bool withBlocks, bool replace);
    ~SnapshotFiles();
    SnapshotFiles(const SnapshotFiles&) = delete;
    SnapshotFiles& operator=(const SnapshotFiles&) = delete;

    // Why the snapshot cannot be saved there, for a person; "" when it can.
    const std::string& Problem() const { return m_problem; }
    bool WithBlocks() const { return m_withBlocks; }
    // Where a run puts the blocks meanwhile.
    std::string BlockFolder() const { return m_work + "/blocks"; }
    // Writes `snapshot` and puts it, with its blocks, in place: all of it
    // or, when a step fails, none (what it replaced is put back); "" or
    // the reason.
    std::string PutInPlace(const Snapshot& snapshot);

private:
    std::string m_path;
    bool m_withBlocks;
    std::string m_work;
    std::string m_problem;
};

// What keeps a snapshot from being saved at `path`, found before anything
// is asked of the unit; "" when nothing does.
std::string CheckSaveTarget(const std::string& path, bool withBlocks, bool replace);

// A snapshot taken into `files` (whose Problem() is empty) and put in
// place when every request ran. The result's problem says what went wrong.
RunResult SaveSnapshot(UnitPages& unit, SnapshotFiles& files, const Progress& progress);
// The same, its files checked and made here.
RunResult SaveSnapshot(UnitPages& unit, const std::string& path, bool withBlocks, bool replace,
                       const Progress& progress);

// A snapshot of the unit kept in memory (its blocks, when asked for, read
// into a temporary folder that is removed afterwards).
RunResult SnapshotInMemory(UnitPages& unit, bool withBlocks, const Progress& progress);

// A snapshot file read back (a regular file of at most
// kLargestSnapshotFile bytes); nullopt with the reason.
std::optional<Snapshot> LoadSnapshot(const std::string& path, std::string* reason);

// "snapshot 12/80", as a front end shows the run's progress.
std::string DescribeStep(size_t done, size_t total);

}  // namespace snapshot
