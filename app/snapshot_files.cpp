#include "app/snapshot_files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/utf8_path.h"

namespace snapshot {
namespace {

std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

// A new folder of our own, `stem` and a random tail; "" with why not.
std::string MakeFreshFolder(const std::string& stem, std::string* problem) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tail[16];
        std::snprintf(tail, sizeof tail, "%08x", static_cast<unsigned>(random()));
        const std::string folder = stem + tail;
        std::error_code error;
        // Made here or not at all: a name that exists (a link too) is passed over.
        if (std::filesystem::create_directory(platform::Utf8Path(folder), error)) return folder;
        if (error && error != std::errc::file_exists) {
            *problem = error.message();
            return {};
        }
    }
    *problem = "no free name";
    return {};
}

void RemoveAll(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(platform::Utf8Path(path), ignored);
}

std::filesystem::file_status LinkStatus(const std::string& path, std::error_code& error) {
    return std::filesystem::symlink_status(platform::Utf8Path(path), error);
}

// Why `path` cannot take a snapshot's file (or, `folder`, its blocks): ""
// when it is free, or holds what `replace` may replace. A link is replaced
// as a link.
std::string CheckPlace(const std::string& path, bool folder, bool replace) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = LinkStatus(path, error);
    if (status.type() == fs::file_type::not_found) return {};
    if (error) return "cannot look at " + path + ": " + error.message();
    if (folder && !fs::is_directory(status) && !fs::is_symlink(status)) {
        return path + " is in the place of the snapshot's block folder and is not a folder";
    }
    if (!folder && fs::is_directory(status)) return path + " is a folder";
    if (!folder && !fs::is_regular_file(status) && !fs::is_symlink(status)) return path + " is not a regular file";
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
        const int error = errno;
        platform::CloseFile(fd);
        return failed(error);
    }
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
        m_done.emplace_back(from, to);
        return {};
    }
    // False when one could not be taken back.
    bool TakeBack() {
        bool all = true;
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

std::string BlockFolderOf(const std::string& snapshotPath) { return snapshotPath + ".blocks"; }

SnapshotFiles::SnapshotFiles(std::string path, bool withBlocks, bool replace)
    : m_path(std::move(path)), m_withBlocks(withBlocks) {
    m_problem = CheckPlace(m_path, false, replace);
    if (m_problem.empty() && withBlocks) m_problem = CheckPlace(BlockFolderOf(m_path), true, replace);
    if (!m_problem.empty()) return;
    const std::filesystem::path parent = platform::Utf8Path(m_path).parent_path();
    std::error_code error;
    if (!parent.empty() && !std::filesystem::is_directory(parent, error)) {
        m_problem = "cannot write " + m_path + ": there is no folder " + Utf8Of(parent);
        return;
    }
    m_work = MakeFreshFolder(m_path + ".partial-", &m_problem);
    if (m_work.empty()) {
        m_problem = "cannot write beside " + m_path + ": " + m_problem;
        return;
    }
    if (withBlocks && !std::filesystem::create_directory(platform::Utf8Path(BlockFolder()), error)) {
        m_problem = "cannot make " + BlockFolder() + ": " + error.message();
    }
}

SnapshotFiles::~SnapshotFiles() {
    if (!m_work.empty()) RemoveAll(m_work);
}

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
    return SnapshotFiles(path, withBlocks, replace).Problem();
}

TemporaryBlockFolder::TemporaryBlockFolder() {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        m_problem = error.message();
        return;
    }
    m_path = MakeFreshFolder(Utf8Of(temporary / "tr-mx8qn-l_snapshot-"), &m_problem);
}

TemporaryBlockFolder::~TemporaryBlockFolder() {
    if (!m_path.empty()) RemoveAll(m_path);
}

std::optional<Snapshot> LoadSnapshot(const std::string& path, std::string* reason) {
    const platform::FileContents file = platform::ReadRegularFile(path, kLargestSnapshotFile);
    if (!file.Read()) {
        const bool folder = file.result == platform::FileContents::Result::NotRegular && platform::IsFolder(path);
        const bool system = file.result == platform::FileContents::Result::Failed;
        *reason = "cannot read " + path + ": " + (folder ? "it is a folder" : (system ? "" : "it ") + file.reason);
        return std::nullopt;
    }
    std::optional<Snapshot> snapshot = ParseSnapshot(file.bytes, reason);
    if (!snapshot) *reason = path + ": " + *reason;
    return snapshot;
}

}  // namespace snapshot
