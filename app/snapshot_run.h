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

class CMainDlg;

namespace snapshot {

enum class RunEnding {
    Complete,      // every request answered
    StepsFailed,   // every request ran; some had no reply (recorded as logged)
    Busy,          // a command was running: nothing sent
    FileError,     // a block's file could not be made: the run stopped
    LineGone,      // the line failed: the run stopped
    Interrupted,   // the program was asked to end: the run stopped
};

struct RunResult {
    RunEnding ending = RunEnding::Busy;
    Snapshot snapshot;    // whole when the ending is Complete or StepsFailed
    std::string problem;  // what stopped it, for a person
    bool Whole() const { return ending == RunEnding::Complete || ending == RunEnding::StepsFailed; }
};

// Told before each request: how many have run, of how many.
using Progress = std::function<void(size_t done, size_t total)>;

// The requests of PlanRequests(withBlocks) on `window`'s pages; a block's
// payload goes into `blockFolder` (which exists), under BlockFileName.
RunResult TakeSnapshot(CMainDlg& window, bool withBlocks, const std::string& blockFolder, const Progress& progress);

// Where a snapshot's blocks lie: beside it, "FILE.blocks".
std::string BlockFolderOf(const std::string& snapshotPath);

// A snapshot taken and saved at `path`: the file (and its block folder)
// are written aside and renamed into place only when every request ran,
// so a run that stopped leaves no half file. An existing file is kept
// unless `replace`. The result's problem says what went wrong.
RunResult SaveSnapshot(CMainDlg& window, const std::string& path, bool withBlocks, bool replace,
                       const Progress& progress);

// A snapshot of the unit kept in memory (its blocks, when asked for, read
// into a temporary folder that is removed afterwards).
RunResult SnapshotInMemory(CMainDlg& window, bool withBlocks, const Progress& progress);

// A snapshot file read back; nullopt with the reason.
std::optional<Snapshot> LoadSnapshot(const std::string& path, std::string* reason);

// "snapshot 12/80", as a front end shows the run's progress.
std::string DescribeStep(size_t done, size_t total);

}  // namespace snapshot
