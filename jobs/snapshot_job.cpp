/*
 * Asks the unit a planned list of requests through its pages and gathers the replies into a
 * snapshot, which can be saved, kept in memory or compared. The public functions all reach the
 * unit through TakeSnapshot, which runs RunRequests under the pages' exclusive lock. There a
 * RequestRun sets up a page, executes it and turns the tapped log lines into a record, while
 * PagesState remembers what was changed and puts it back on destruction. A run that stops early
 * returns its reason and no records.
 */
#include "jobs/snapshot_job.h"

#include <map>
#include <optional>
#include <utility>

#include "app/unit_pages.h"
#include "app/unit_session.h"
#include "jobs/job_listener.h"
#include "pages/command_page.h"
#include "platform/sha256.h"
#include "platform/termination.h"
#include "res/control_ids.h"
#include "res/version.h"
#include "toolkit/controls.h"

namespace snapshot {
namespace {

constexpr int kReqIndex = 1;  // "Req" in the Set/Req list

// Collects the log lines of one request while the pages' log shows them,
// and tells the listener each as it comes.
class LogCollector final : public LogSink {
public:
    explicit LogCollector(JobListener& listener) : m_listener(listener) {}
    void AppendLog(std::string_view text) override {
        m_lines.emplace_back(text);
        m_listener.OnLogLine(text);
    }
    // Leaves the collector empty, so the next request's record starts without this one's lines.
    std::vector<std::string> Take() { return std::exchange(m_lines, {}); }

private:
    JobListener& m_listener;
    std::vector<std::string> m_lines;
};

// The selections and file names a snapshot changes, as they were, put back
// when it ends.
class PagesState {
public:
    // The Set/Req choice is read here, so this object must be built before the run selects Req.
    explicit PagesState(UnitPages& unit) : m_unit(unit), m_setReq(unit.SetReqIndex()) {}
    // Runs when the RequestRun goes, at the end of RunRequests, so the pages are restored while
    // the exclusive run still lasts. The maps hold only controls that were found, which is why the
    // pointers are not checked again.
    ~PagesState() {
        for (auto& [where, index] : m_lists) Page(where.first).Item<toolkit::ComboBox>(where.second)->SetCurSel(index);
        for (auto& [command, text] : m_receiveFiles) {
            Page(command).Item<toolkit::Edit>(res::file_rows::kReceiveFileEdit)->SetWindowText(text);
        }
        m_unit.SelectSetReq(m_setReq);
    }
    PagesState(const PagesState&) = delete;
    PagesState& operator=(const PagesState&) = delete;

    // try_emplace keeps the first value only: a list found at 2 and then set to 0 and 1 by two
    // requests goes back to 2.
    void Select(int command, int list, int index) {
        auto* combo = Page(command).Item<toolkit::ComboBox>(list);
        if (combo == nullptr) return;
        m_lists.try_emplace({command, list}, combo->GetCurSel());
        combo->SetCurSel(index);
    }
    void SetReceiveFile(int command, const std::string& path) {
        auto* edit = Page(command).Item<toolkit::Edit>(res::file_rows::kReceiveFileEdit);
        if (edit == nullptr) return;
        m_receiveFiles.try_emplace(command, edit->GetWindowText());
        edit->SetWindowText(path);
    }

private:
    CCommandPage& Page(int command) const { return m_unit.Page(command); }

    UnitPages& m_unit;
    int m_setReq;
    std::map<std::pair<int, int>, int> m_lists;
    std::map<int, std::string> m_receiveFiles;
};

// The block field of a read that ran: the digest of what its file holds.
std::string BlockFieldOf(const std::string& path, const std::string& name, bool complete) {
    // A read that did not complete passes on an empty digest, and its file is not hashed.
    return BlockField(complete ? platform::Sha256OfFile(path) : std::string(), name);
}

// A run that ended without a snapshot, and why. Built member by member:
// GCC 12 takes the empty snapshot of a braced RunResult for uninitialised.
RunResult Ended(RunEnding ending, std::string problem) {
    RunResult result;
    result.ending = ending;
    result.problem = std::move(problem);
    return result;
}

// What stops a run between two requests, if anything.
std::optional<RunResult> StopBetweenSteps(UnitPages& unit) {
    // Checked ahead of the line, so a request to end is reported as Interrupted even when the line
    // has failed too.
    if (platform::PendingTermination() != 0) return Ended(RunEnding::Interrupted, "interrupted");
    if (std::string failure = unit.Session().LineFailure(); !failure.empty()) {
        return Ended(RunEnding::LineGone, "the line failed: " + failure);
    }
    return std::nullopt;
}

// One snapshot's requests, run one by one on the pages.
class RequestRun {
public:
    RequestRun(UnitPages& unit, const std::string& blockFolder, JobListener& listener)
        : m_unit(unit), m_blockFolder(blockFolder), m_listener(listener), m_state(unit), m_collector(listener) {}

    // The request's record, or the run's end when its block file could
    // not be made.
    std::optional<RunResult> Run(const Request& request, Record* record) {
        // The selections come first because the command line below is built from what the page
        // then shows.
        for (const auto& [list, index] : request.keys) m_state.Select(request.command, list, index);
        CCommandPage& page = m_unit.Page(request.command);
        std::string line = protocol::CommandLine(ReadAddressing(m_unit), page.CodeAndArguments(false));
        line.pop_back();  // its CR
        // The file name depends on the finished command line, and the page needs the path before
        // it executes.
        const std::string name = request.block ? BlockFileName(request, line) : std::string();
        const std::string blockPath = m_blockFolder + "/" + name;
        if (request.block) m_state.SetReceiveFile(request.command, blockPath);
        m_unit.ExecutePage(request.command);
        // Kept even when the file could not be made; Unanswered reads it after Run returns.
        m_last = page.LastOutcome();
        m_listener.OnOutcome(m_last);
        // Leaves *record unfilled; the caller stores a record only when no stop is returned.
        if (m_last.ending == protocol::Ending::FileError) return Ended(RunEnding::FileError, "cannot write " + blockPath);
        *record = Record{line, m_collector.Take(), m_last.Complete()};
        if (request.block) record->fields.push_back(BlockFieldOf(blockPath, name, record->complete));
        return std::nullopt;
    }
    // Whether the last request got no reply at all.
    bool Unanswered() const { return m_last.ending == protocol::Ending::LineFailure; }

    LogCollector& Collector() { return m_collector; }

private:
    UnitPages& m_unit;
    // A reference, so the caller's string must outlive the run.
    const std::string& m_blockFolder;
    JobListener& m_listener;
    PagesState m_state;
    LogCollector m_collector;
    protocol::Outcome m_last;
};

// The run's end when the unit has answered none of the last requests.
std::optional<RunResult> SilentUnit(size_t unanswered) {
    // With a limit of 3, counts 1 and 2 let the run go on and the third silent request ends it.
    if (unanswered < kUnansweredInARow) return std::nullopt;
    return Ended(RunEnding::Silent,
                 "the unit does not answer (" + std::to_string(unanswered) + " requests in a row without a reply)");
}

RunResult RunRequests(UnitPages& unit, bool withBlocks, const std::string& blockFolder, JobListener& listener) {
    const std::vector<Request> requests = PlanRequests(withBlocks);
    RunResult result{RunEnding::Complete, {}, {}};
    result.snapshot.header = Header{UtcTimeNow(), unit.Session().PortName(), unit.SelectedIdText(),
                                    std::string(res::kVersion), withBlocks};
    // Built before Req is selected below, so that the user's own Set/Req choice is the one
    // remembered.
    RequestRun run(unit, blockFolder, listener);
    unit.SelectSetReq(kReqIndex);
    unit.SetLogTap(&run.Collector());
    size_t unanswered = 0;  // requests in a row without a reply
    for (size_t i = 0; i < requests.size(); ++i) {
        // Tells how many are finished before request i starts, so the first call says 0; the full
        // total is told after the loop, and only for a whole run.
        listener.OnRequestsDone(i, requests.size());
        Record record;
        std::optional<RunResult> stop = run.Run(requests[i], &record);
        if (!stop) {
            // Nothing sets this back to Complete, so one incomplete request marks the whole run,
            // which still goes on.
            if (!record.complete) result.ending = RunEnding::StepsFailed;
            result.snapshot.records.push_back(std::move(record));
            // Any other ending resets the count: two silent requests, a refused one and a silent
            // one leave it at 1.
            unanswered = run.Unanswered() ? unanswered + 1 : 0;
            stop = StopBetweenSteps(unit);
        }
        // Asked last, so an interruption or a failed line is given as the reason rather than
        // silence.
        if (!stop) stop = SilentUnit(unanswered);
        if (stop) {
            // Replaces the whole result, so the records gathered so far are dropped with it. This
            // holds after the last request too.
            result = std::move(*stop);
            break;
        }
    }
    // The tap points into `run`, so it is taken off while `run` still exists.
    unit.SetLogTap(nullptr);
    if (result.Whole()) listener.OnRequestsDone(requests.size(), requests.size());
    return result;
}

}  // namespace

// Busy is the answer set beforehand; it stands unless RunExclusive runs the lambda, which
// overwrites it.
RunResult TakeSnapshot(UnitPages& unit, bool withBlocks, const std::string& blockFolder, JobListener& listener) {
    RunResult result = Ended(RunEnding::Busy, "a command is running");
    unit.RunExclusive([&] { result = RunRequests(unit, withBlocks, blockFolder, listener); });
    return result;
}

// A run with StepsFailed is put in place as well. If that fails, the result becomes FileError and
// the snapshot is no longer in it.
RunResult SaveSnapshot(UnitPages& unit, SnapshotFiles& files, JobListener& listener) {
    RunResult result = TakeSnapshot(unit, files.WithBlocks(), files.BlockFolder(), listener);
    if (result.Whole()) {
        if (std::string problem = files.PutInPlace(result.snapshot); !problem.empty()) {
            result = Ended(RunEnding::FileError, problem);
        }
    }
    return result;
}

RunResult SaveSnapshot(UnitPages& unit, const std::string& path, bool withBlocks, bool replace,
                       JobListener& listener) {
    SnapshotFiles files(path, withBlocks, replace);
    // Ends before any request is sent when the files cannot be used.
    if (!files.Problem().empty()) return Ended(RunEnding::FileError, files.Problem());
    return SaveSnapshot(unit, files, listener);
}

RunResult SnapshotInMemory(UnitPages& unit, bool withBlocks, JobListener& listener) {
    if (!withBlocks) return TakeSnapshot(unit, false, ".", listener);
    // Lives until TakeSnapshot has returned; by then the records hold the blocks' digests, so the
    // files are no longer needed.
    const TemporaryBlockFolder folder;
    if (folder.Path().empty()) {
        return Ended(RunEnding::FileError, "cannot make a temporary folder for the blocks: " + folder.Problem());
    }
    return TakeSnapshot(unit, true, folder.Path(), listener);
}

std::string DescribeStep(size_t done, size_t total) {
    return "snapshot " + std::to_string(done) + "/" + std::to_string(total);
}

// The larger count is the total: 80 records against 78 gives 80.
Comparison CompareSnapshots(const Snapshot& a, const Snapshot& b) {
    return {Compare(a, b), std::max(a.records.size(), b.records.size())};
}

// When the run is not whole the comparison stays empty with 0 requests, so look at the run before
// taking an empty list of differences for a match.
UnitComparison CompareWithUnit(UnitPages& unit, const Snapshot& a, JobListener& listener) {
    UnitComparison result{SnapshotInMemory(unit, a.header.blocks, listener), {}};
    if (result.run.Whole()) result.comparison = CompareSnapshots(a, result.run.snapshot);
    return result;
}

}  // namespace snapshot
