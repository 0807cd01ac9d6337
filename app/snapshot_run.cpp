/*
 * Takes a snapshot by running the planned requests one after another on the window's pages, then
 * keeps it in memory or saves it, and reads saved ones back. TakeSnapshot holds the execute lock
 * for the whole run, while RunRequests sets a page's lists, runs it and turns its log lines and
 * outcome into a record. For a saved snapshot, SnapshotFiles checks the target before the first
 * request, gathers the files in a work folder beside it and renames them into place after a whole
 * run. Failures come back as a RunResult's ending and problem, or as a reason text.
 */
#include "app/snapshot_run.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <system_error>

#include "app/unit_pages.h"
#include "app/unit_session.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "platform/termination.h"
#include "pages/command_page.h"
#include "platform/utf8_path.h"
#include "protocol/command_cycle.h"
#include "res/control_ids.h"
#include "res/version.h"

namespace snapshot {
namespace {

constexpr int kReqIndex = 1;  // "Req" in the Set/Req list

// Collects the log lines of one request while the window's log pane shows them.
class LogCollector final : public LogSink {
public:
    void AppendLog(std::string_view text) override { m_lines.emplace_back(text); }
    // Leaves the collector empty, so the next record starts without this request's lines.
    std::vector<std::string> Take() { return std::exchange(m_lines, {}); }

private:
    std::vector<std::string> m_lines;
};

// The selections and file names a snapshot changes, as they were, put back
// when it ends.
class WindowState {
public:
    explicit WindowState(UnitPages& unit) : m_unit(unit), m_setReq(unit.SetReqIndex()) {}
    // Runs however RunRequests is left, so a stopped run restores the window too. The controls
    // need no null test here: the maps hold only those that Select or SetReceiveFile found.
    ~WindowState() {
        for (auto& [where, index] : m_lists) Page(where.first).Item<toolkit::ComboBox>(where.second)->SetCurSel(index);
        for (auto& [command, text] : m_receiveFiles) {
            Page(command).Item<toolkit::Edit>(res::file_rows::kReceiveFileEdit)->SetWindowText(text);
        }
        m_unit.SelectSetReq(m_setReq);
    }
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;

    void Select(int command, int list, int index) {
        auto* combo = Page(command).Item<toolkit::ComboBox>(list);
        if (combo == nullptr) return;
        // try_emplace keeps the first value: a list that stood at 0 and is set to 1 and then 2
        // still goes back to 0.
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
    // An incomplete read gets an empty digest, since its file may hold just part of the block.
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
    if (platform::PendingTermination() != 0) return Ended(RunEnding::Interrupted, "interrupted");
    if (std::string failure = unit.Session().LineFailure(); !failure.empty()) {
        return Ended(RunEnding::LineGone, "the line failed: " + failure);
    }
    return std::nullopt;
}

// The caller must hold the execute lock, as ExecutePage does not take it. Each break out of the
// loop comes with a result from Ended, whose snapshot is empty, so the records gathered until then
// are dropped.
RunResult RunRequests(UnitPages& unit, bool withBlocks, const std::string& blockFolder, const Progress& progress) {
    const std::vector<Request> requests = PlanRequests(withBlocks);
    RunResult result{RunEnding::Complete, {}, {}};
    Header& header = result.snapshot.header;
    header = Header{UtcTimeNow(), unit.Session().PortName(), unit.SelectedIdText(), std::string(res::kVersion),
                    withBlocks};
    // Made before SelectSetReq, because its constructor notes the choice that its destructor puts
    // back.
    WindowState state(unit);
    unit.SelectSetReq(kReqIndex);
    LogCollector collector;
    unit.SetLogTap(&collector);
    size_t unanswered = 0;  // requests in a row without a reply
    for (size_t i = 0; i < requests.size(); ++i) {
        if (progress) progress(i, requests.size());
        const Request& request = requests[i];
        // The lists come first: the command line taken from the page below, and the block's file
        // name built from that line, depend on them.
        for (const auto& [list, index] : request.keys) state.Select(request.command, list, index);
        CCommandPage& page = unit.Page(request.command);
        std::string line = protocol::CommandLine(ReadAddressing(unit), page.CodeAndArguments(false));
        line.pop_back();  // its CR
        const std::string name = request.block ? BlockFileName(request, line) : std::string();
        const std::string blockPath = blockFolder + "/" + name;
        if (request.block) state.SetReceiveFile(request.command, blockPath);
        unit.ExecutePage(request.command);
        const protocol::Outcome outcome = page.LastOutcome();
        // A file that cannot be written ends the run, whereas an incomplete reply is recorded and
        // the run goes on.
        if (outcome.ending == protocol::Ending::FileError) {
            result = Ended(RunEnding::FileError, "cannot write " + blockPath);
            break;
        }
        Record record{line, collector.Take(), outcome.Complete()};
        if (request.block) record.fields.push_back(BlockFieldOf(blockPath, name, record.complete));
        // Read before the record is moved away. One incomplete record is enough for StepsFailed,
        // and later complete ones do not set it back.
        if (!record.complete) result.ending = RunEnding::StepsFailed;
        result.snapshot.records.push_back(std::move(record));
        if (std::optional<RunResult> stop = StopBetweenSteps(unit)) {
            result = std::move(*stop);
            break;
        }
        // Only line failures in a row count: failure, failure, reply, failure gives 1, 2, 0, 1.
        // The count grows by one at a time, so the test for equality cannot step over the limit.
        unanswered = outcome.ending == protocol::Ending::LineFailure ? unanswered + 1 : 0;
        if (unanswered == kUnansweredInARow) {
            result = Ended(RunEnding::Silent, "the unit does not answer (" + std::to_string(unanswered) +
                                                  " requests in a row without a reply)");
            break;
        }
    }
    // The tap points to a local object, so it must come off before this function ends. The loop is
    // left by break and not by return for that reason.
    unit.SetLogTap(nullptr);
    // The loop reports before each request, so three requests give 0/3, 1/3 and 2/3; this call
    // adds 3/3.
    if (progress && result.Whole()) progress(requests.size(), requests.size());
    return result;
}

std::string Utf8Of(const std::filesystem::path& path) {
    // u8string yields UTF-8 in char8_t, a type of its own since C++20, so the bytes are copied
    // over one by one.
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

// A new folder of our own, `stem` and a random tail; "" with why not.
std::string MakeFreshFolder(const std::string& stem, std::string* problem) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tail[16];
        // Eight hex digits, filled with zeros: 0x1a2b becomes "00001a2b".
        std::snprintf(tail, sizeof tail, "%08x", static_cast<unsigned>(random()));
        const std::string folder = stem + tail;
        std::error_code error;
        // Made here or not at all: a name that exists (a link too) is passed over.
        if (std::filesystem::create_directory(platform::Utf8Path(folder), error)) return folder;
        // For a folder that exists, create_directory returns false with no error set. That and
        // file_exists lead to another tail; a different error would most likely come again, so it
        // ends the search.
        if (error && error != std::errc::file_exists) {
            *problem = error.message();
            return {};
        }
    }
    *problem = "no free name";
    return {};
}

void RemoveAll(const std::string& path) {
    // With an error code, a failed removal does not throw a filesystem error, which would end the
    // program when it came out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(platform::Utf8Path(path), ignored);
}

std::filesystem::file_status LinkStatus(const std::string& path, std::error_code& error) {
    // Looks at a link itself, so a link that points nowhere still counts as present.
    return std::filesystem::symlink_status(platform::Utf8Path(path), error);
}

// Why `path` cannot take a snapshot's file (or, `folder`, its blocks): ""
// when it is free, or holds what `replace` may replace. A link is replaced
// as a link.
std::string CheckPlace(const std::string& path, bool folder, bool replace) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = LinkStatus(path, error);
    // Tested before `error`, because a missing path may set the error as well, and here it is the
    // good case.
    if (status.type() == fs::file_type::not_found) return {};
    if (error) return "cannot look at " + path + ": " + error.message();
    if (folder && !fs::is_directory(status) && !fs::is_symlink(status)) {
        return path + " is in the place of the snapshot's block folder and is not a folder";
    }
    if (!folder && fs::is_directory(status)) return path + " is a folder";
    if (!folder && !fs::is_regular_file(status) && !fs::is_symlink(status)) return path + " is not a regular file";
    // The type checks above come first, so even with `replace` a folder in the file's place is
    // refused.
    return replace ? std::string() : path + " exists (--force replaces it)";
}

// Writes `bytes` into a file of our own named `stem` and a unique tail; its
// name, or "" with the reason.
std::string WriteNewFile(const std::string& stem, const std::string& bytes, std::string* problem) {
    std::string path;
    const int fd = platform::CreateUniqueFile(stem, &path);
    const auto failed = [&](int error) {
        *problem = "cannot write " + (path.empty() ? stem : path) + ": " + std::generic_category().message(error);
        return std::string();
    };
    if (fd < 0) return failed(errno);
    if (platform::WriteFully(fd, bytes.data(), bytes.size()) != bytes.size()) {
        // Saved first, because closing the file may change errno.
        const int error = errno;
        platform::CloseFile(fd);
        return failed(error);
    }
    // A system may report a failed write as late as the close, so a failed close counts as a
    // failed write.
    return platform::CloseFile(fd) == 0 ? path : failed(errno);
}

// Renames made so far, taken back in reverse order when a later one fails.
class Renames {
public:
    // "" or the reason.
    std::string Make(const std::string& from, const std::string& to) {
        std::error_code error;
        std::filesystem::rename(platform::Utf8Path(from), platform::Utf8Path(to), error);
        if (error) return "cannot put " + to + " in place: " + error.message();
        // Noted only after success, so TakeBack does not touch a move that was never made.
        m_done.emplace_back(from, to);
        return {};
    }
    // False when one could not be taken back.
    bool TakeBack() {
        bool all = true;
        // Backwards, because the new block folder has to leave its place before the old one can
        // return to it. A failed step does not stop the others.
        for (auto move = m_done.rbegin(); move != m_done.rend(); ++move) {
            std::error_code error;
            std::filesystem::rename(platform::Utf8Path(move->second), platform::Utf8Path(move->first), error);
            all = all && !error;
        }
        m_done.clear();
        return all;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_done;
};

}  // namespace

RunResult TakeSnapshot(UnitPages& unit, bool withBlocks, const std::string& blockFolder, const Progress& progress) {
    // Stands as the answer when RunExclusive refuses and the lambda does not run.
    RunResult result = Ended(RunEnding::Busy, "a command is running");
    unit.RunExclusive([&] { result = RunRequests(unit, withBlocks, blockFolder, progress); });
    return result;
}

std::string BlockFolderOf(const std::string& snapshotPath) { return snapshotPath + ".blocks"; }

SnapshotFiles::SnapshotFiles(std::string path, bool withBlocks, bool replace)
    : m_path(std::move(path)), m_withBlocks(withBlocks) {
    m_problem = CheckPlace(m_path, false, replace);
    if (m_problem.empty() && withBlocks) m_problem = CheckPlace(BlockFolderOf(m_path), true, replace);
    if (!m_problem.empty()) return;
    const std::filesystem::path parent = platform::Utf8Path(m_path).parent_path();
    std::error_code error;
    // A bare file name has an empty parent, which means the current folder, so there is nothing to
    // check.
    if (!parent.empty() && !std::filesystem::is_directory(parent, error)) {
        m_problem = "cannot write " + m_path + ": there is no folder " + Utf8Of(parent);
        return;
    }
    // Beside the target and not in the temporary folder, because a rename cannot cross from one
    // file system to another.
    m_work = MakeFreshFolder(m_path + ".partial-", &m_problem);
    if (m_work.empty()) {
        m_problem = "cannot write beside " + m_path + ": " + m_problem;
        return;
    }
    // When this fails, m_work stays set, so the destructor still removes the work folder.
    if (withBlocks && !std::filesystem::create_directory(platform::Utf8Path(BlockFolder()), error)) {
        m_problem = "cannot make " + BlockFolder() + ": " + error.message();
    }
}

SnapshotFiles::~SnapshotFiles() {
    // Empty when no work folder was made, or when PutInPlace gave it up to keep what was replaced.
    if (!m_work.empty()) RemoveAll(m_work);
}

// Call it after a whole run, with the blocks in BlockFolder(). With blocks there are up to three
// renames: old blocks to "replaced", new blocks to "FILE.blocks", new file over the old one. If
// the third fails, the second and then the first are undone. After success the old blocks go with
// the work folder.
std::string SnapshotFiles::PutInPlace(const Snapshot& snapshot) {
    std::string problem;
    const std::string file = WriteNewFile(m_work + "/snapshot", FormatSnapshot(snapshot), &problem);
    if (file.empty()) return problem;
    // The blocks first, the file last: its rename replaces an older file in
    // one step, so until then the older snapshot is there whole.
    Renames renames;
    if (m_withBlocks) {
        const std::string blocks = BlockFolderOf(m_path);
        std::error_code error;
        // The old blocks are moved aside first, because a rename does not replace a folder that
        // holds files.
        if (std::filesystem::exists(LinkStatus(blocks, error))) problem = renames.Make(blocks, m_work + "/replaced");
        if (problem.empty()) problem = renames.Make(BlockFolder(), blocks);
    }
    if (problem.empty()) problem = renames.Make(file, m_path);
    if (!problem.empty() && !renames.TakeBack()) {
        // What was there may still lie in the work folder: it stays.
        problem += " (what it replaced is kept in " + m_work + ")";
        m_work.clear();
    }
    return problem;
}

std::string CheckSaveTarget(const std::string& path, bool withBlocks, bool replace) {
    // Makes a work folder and removes it again within this line. The text is copied into the
    // return value before the temporary object goes.
    return SnapshotFiles(path, withBlocks, replace).Problem();
}

// Expects `files` with an empty Problem(). If the files cannot be put in place, the result loses
// its records and becomes a FileError.
RunResult SaveSnapshot(UnitPages& unit, SnapshotFiles& files, const Progress& progress) {
    RunResult result = TakeSnapshot(unit, files.WithBlocks(), files.BlockFolder(), progress);
    if (result.Whole()) {
        if (std::string problem = files.PutInPlace(result.snapshot); !problem.empty()) {
            result = Ended(RunEnding::FileError, problem);
        }
    }
    return result;
}

RunResult SaveSnapshot(UnitPages& unit, const std::string& path, bool withBlocks, bool replace,
                       const Progress& progress) {
    SnapshotFiles files(path, withBlocks, replace);
    // Returns before a single request is sent to the unit.
    if (!files.Problem().empty()) return Ended(RunEnding::FileError, files.Problem());
    return SaveSnapshot(unit, files, progress);
}

RunResult SnapshotInMemory(UnitPages& unit, bool withBlocks, const Progress& progress) {
    // Without blocks no file is written, so the folder given here is not used.
    if (!withBlocks) return TakeSnapshot(unit, false, ".", progress);
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    std::string problem = error ? error.message() : std::string();
    // After an error there is no temporary path to build on, so the name stays empty and the
    // message already in `problem` is reported.
    const std::string folder = error ? std::string() : MakeFreshFolder(Utf8Of(temporary / "tr-mx8qn-l_snapshot-"), &problem);
    if (folder.empty()) return Ended(RunEnding::FileError, "cannot make a temporary folder for the blocks: " + problem);
    RunResult result = TakeSnapshot(unit, true, folder, progress);
    // Removed whatever the ending was: a record holds the digest and name of its block, not the
    // contents.
    RemoveAll(folder);
    return result;
}

std::optional<Snapshot> LoadSnapshot(const std::string& path, std::string* reason) {
    const platform::FileContents file = platform::ReadRegularFile(path, kLargestSnapshotFile);
    // A folder gets its own wording, a system failure gives its reason as it is, and other reasons
    // follow "it ".
    if (!file.Read()) {
        const bool folder = file.result == platform::FileContents::Result::NotRegular && platform::IsFolder(path);
        const bool system = file.result == platform::FileContents::Result::Failed;
        *reason = "cannot read " + path + ": " + (folder ? "it is a folder" : (system ? "" : "it ") + file.reason);
        return std::nullopt;
    }
    std::optional<Snapshot> snapshot = ParseSnapshot(file.bytes, reason);
    // ParseSnapshot has left its reason there; the path is put in front. `reason` must therefore
    // not be null.
    if (!snapshot) *reason = path + ": " + *reason;
    return snapshot;
}

std::string DescribeStep(size_t done, size_t total) {
    // With 3 done of 20 this reads "snapshot 3/20".
    return "snapshot " + std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace snapshot
