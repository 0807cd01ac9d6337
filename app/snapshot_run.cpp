#include "app/snapshot_run.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/CMainDlg.h"
#include "app/unit_session.h"
#include "platform/sha256.h"
#include "platform/termination.h"
#include "platform/utf8_path.h"
#include "protocol/command_cycle.h"
#include "res/control_ids.h"
#include "res/version.h"

namespace snapshot {
namespace {

constexpr int kReqIndex = 1;  // "Req" in the Set/Req list

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(platform::Utf8Path(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Collects the log lines of one request while the window's log pane shows them.
class LogCollector final : public LogSink {
public:
    void AppendLog(std::string_view text) override { m_lines.emplace_back(text); }
    std::vector<std::string> Take() { return std::exchange(m_lines, {}); }

private:
    std::vector<std::string> m_lines;
};

// The selections and file names a snapshot changes, as they were, put back
// when it ends.
class WindowState {
public:
    explicit WindowState(CMainDlg& window) : m_window(window), m_setReq(window.m_setReqCombo->GetCurSel()) {}
    ~WindowState() {
        for (auto& [where, index] : m_lists) Page(where.first).Item<toolkit::ComboBox>(where.second)->SetCurSel(index);
        for (auto& [command, text] : m_receiveFiles) {
            Page(command).Item<toolkit::Edit>(res::file_rows::kReceiveFileEdit)->SetWindowText(text);
        }
        m_window.m_setReqCombo->SetCurSel(m_setReq);
    }
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;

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
    CCommandPage& Page(int command) const { return m_window.Page(command); }

    CMainDlg& m_window;
    int m_setReq;
    std::map<std::pair<int, int>, int> m_lists;
    std::map<int, std::string> m_receiveFiles;
};

// The block field of a read that ran: the digest of what its file holds.
std::string BlockFieldOf(const std::string& path, const std::string& name, bool complete) {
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
std::optional<RunResult> StopBetweenSteps(CMainDlg& window) {
    if (platform::PendingTermination() != 0) return Ended(RunEnding::Interrupted, "interrupted");
    if (std::string failure = window.Session().LineFailure(); !failure.empty()) {
        return Ended(RunEnding::LineGone, "the line failed: " + failure);
    }
    return std::nullopt;
}

RunResult RunRequests(CMainDlg& window, bool withBlocks, const std::string& blockFolder, const Progress& progress) {
    const std::vector<Request> requests = PlanRequests(withBlocks);
    RunResult result{RunEnding::Complete, {}, {}};
    Header& header = result.snapshot.header;
    header = Header{UtcTimeNow(), window.Session().PortName(), window.SelectedIdText(), std::string(res::kVersion),
                    withBlocks};
    WindowState state(window);
    window.m_setReqCombo->SetCurSel(kReqIndex);
    LogCollector collector;
    window.SetLogTap(&collector);
    for (size_t i = 0; i < requests.size(); ++i) {
        if (progress) progress(i, requests.size());
        const Request& request = requests[i];
        for (const auto& [list, index] : request.keys) state.Select(request.command, list, index);
        CCommandPage& page = window.Page(request.command);
        std::string line = protocol::CommandLine(protocol::ReadAddressing(window), page.CodeAndArguments(false));
        line.pop_back();  // its CR
        const std::string name = request.block ? BlockFileName(request, line) : std::string();
        const std::string blockPath = blockFolder + "/" + name;
        if (request.block) state.SetReceiveFile(request.command, blockPath);
        window.ExecutePage(request.command);
        const protocol::Outcome outcome = page.LastOutcome();
        if (outcome.ending == protocol::Ending::FileError) {
            result = Ended(RunEnding::FileError, "cannot write " + blockPath);
            break;
        }
        Record record{line, collector.Take(), outcome.Complete()};
        if (request.block) record.fields.push_back(BlockFieldOf(blockPath, name, record.complete));
        if (!record.complete) result.ending = RunEnding::StepsFailed;
        result.snapshot.records.push_back(std::move(record));
        if (std::optional<RunResult> stop = StopBetweenSteps(window)) {
            result = std::move(*stop);
            break;
        }
    }
    window.SetLogTap(nullptr);
    if (progress && result.Whole()) progress(requests.size(), requests.size());
    return result;
}

// A folder of our own in the temporary folder; empty on failure.
std::string NewTemporaryFolder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return {};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder = base / ("tr-mx8qn-l_snapshot-" + std::to_string(stamp) + "-" + std::to_string(attempt));
        if (std::filesystem::create_directory(folder, error)) {
            const std::u8string name = folder.u8string();
            return std::string(name.begin(), name.end());
        }
    }
    return {};
}

void RemoveAll(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(platform::Utf8Path(path), ignored);
}

// Replaces `to` with `from` (a file or a folder); "" or the reason.
std::string MoveInPlace(const std::string& from, const std::string& to) {
    std::error_code error;
    if (std::filesystem::is_directory(platform::Utf8Path(from), error)) RemoveAll(to);
    std::filesystem::rename(platform::Utf8Path(from), platform::Utf8Path(to), error);
    return error ? "cannot write " + to + ": " + error.message() : std::string();
}

}  // namespace

RunResult TakeSnapshot(CMainDlg& window, bool withBlocks, const std::string& blockFolder, const Progress& progress) {
    RunResult result = Ended(RunEnding::Busy, "a command is running");
    window.RunExclusive([&] { result = RunRequests(window, withBlocks, blockFolder, progress); });
    return result;
}

std::string BlockFolderOf(const std::string& snapshotPath) { return snapshotPath + ".blocks"; }

RunResult SaveSnapshot(CMainDlg& window, const std::string& path, bool withBlocks, bool replace,
                       const Progress& progress) {
    const std::string blocks = BlockFolderOf(path);
    std::error_code error;
    if (!replace && std::filesystem::exists(platform::Utf8Path(path), error)) {
        return Ended(RunEnding::FileError, path + " exists (--force replaces it)");
    }
    if (!replace && withBlocks && std::filesystem::exists(platform::Utf8Path(blocks), error)) {
        return Ended(RunEnding::FileError, blocks + " exists (--force replaces it)");
    }
    const std::string partial = path + ".partial";
    const std::string partialBlocks = blocks + ".partial";
    if (withBlocks) {
        RemoveAll(partialBlocks);
        if (!std::filesystem::create_directory(platform::Utf8Path(partialBlocks), error)) {
            return Ended(RunEnding::FileError, "cannot make " + partialBlocks + ": " + error.message());
        }
    }
    RunResult result = TakeSnapshot(window, withBlocks, partialBlocks, progress);
    if (result.Whole()) {
        std::ofstream out(platform::Utf8Path(partial), std::ios::binary | std::ios::trunc);
        out << FormatSnapshot(result.snapshot);
        out.close();
        std::string problem = out ? std::string() : "cannot write " + partial;
        if (problem.empty() && withBlocks) problem = MoveInPlace(partialBlocks, blocks);
        if (problem.empty()) problem = MoveInPlace(partial, path);
        if (!problem.empty()) result = Ended(RunEnding::FileError, problem);
    }
    RemoveAll(partial);
    if (withBlocks) RemoveAll(partialBlocks);
    return result;
}

RunResult SnapshotInMemory(CMainDlg& window, bool withBlocks, const Progress& progress) {
    const std::string folder = withBlocks ? NewTemporaryFolder() : std::string(".");
    if (folder.empty()) return Ended(RunEnding::FileError, "cannot make a temporary folder for the blocks");
    RunResult result = TakeSnapshot(window, withBlocks, folder, progress);
    if (withBlocks) RemoveAll(folder);
    return result;
}

std::optional<Snapshot> LoadSnapshot(const std::string& path, std::string* reason) {
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) {
        *reason = "cannot read " + path;
        return std::nullopt;
    }
    std::optional<Snapshot> snapshot = ParseSnapshot(*text, reason);
    if (!snapshot) *reason = path + ": " + *reason;
    return snapshot;
}

std::string DescribeStep(size_t done, size_t total) {
    return "snapshot " + std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace snapshot
