#pragma once
// Taking a snapshot of the unit through its pages, and comparing one with
// another or with the unit as it is now. Each request is the page's own
// Req, run as Execute runs it (its log lines go where the pages' log goes,
// and to the listener), under the execute lock for the whole snapshot, so
// no command runs in between; the pages' selections are put back
// afterwards. Every front end takes its snapshots here; none builds a
// request of its own.
#include <cstddef>
#include <string>
#include <vector>

#include "app/snapshot_files.h"
#include "app/unit_snapshot.h"

class JobListener;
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

struct RunResult {
    RunEnding ending = RunEnding::Busy;
    Snapshot snapshot;    // whole when the ending is Complete or StepsFailed
    std::string problem;  // what stopped it, for a person
    bool Whole() const { return ending == RunEnding::Complete || ending == RunEnding::StepsFailed; }
};

// The requests of PlanRequests(withBlocks) on `unit`'s pages; a block's
// payload goes into `blockFolder` (which exists), under BlockFileName. The
// listener hears each request's log lines and outcome, and the count of
// requests done.
RunResult TakeSnapshot(UnitPages& unit, bool withBlocks, const std::string& blockFolder, JobListener& listener);

// A snapshot taken into `files` (whose Problem() is empty) and put in
// place when every request ran. The result's problem says what went wrong.
RunResult SaveSnapshot(UnitPages& unit, SnapshotFiles& files, JobListener& listener);
// The same, its files checked and made here.
RunResult SaveSnapshot(UnitPages& unit, const std::string& path, bool withBlocks, bool replace,
                       JobListener& listener);

// A snapshot of the unit kept in memory (its blocks, when asked for, read
// into a temporary folder that is removed afterwards).
RunResult SnapshotInMemory(UnitPages& unit, bool withBlocks, JobListener& listener);

// "snapshot 12/80", as a front end shows the run's progress.
std::string DescribeStep(size_t done, size_t total);

// Two snapshots compared: the requests whose replies differ (Compare), of
// how many.
struct Comparison {
    std::vector<Difference> differences;
    size_t requests = 0;  // of the snapshot that holds more
};
Comparison CompareSnapshots(const Snapshot& a, const Snapshot& b);

// Snapshot `a` compared with the unit as it is now, asked the same way (its
// blocks too when `a` has them): the unit's run, and when that is whole,
// the comparison.
struct UnitComparison {
    RunResult run;
    Comparison comparison;
};
UnitComparison CompareWithUnit(UnitPages& unit, const Snapshot& a, JobListener& listener);

}  // namespace snapshot
