// A snapshot's files as the file system has them: whatever lies at the
// name (a file of any bytes or size, a folder, a FIFO with no writer, a
// link to any of them or to nothing, nothing at all):
//   - reading it as a snapshot ends at once, reads a regular file as its
//     text reads, and refuses anything else with a reason of one line;
//   - checking it as a place to save leaves the folder as it was;
//   - saving there (when the check allows it) puts exactly the snapshot and
//     its blocks in place, and never writes through a link.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/snapshot_files.h"
#include "app/unit_snapshot.h"
#include "fuzzers/fuzz_clock.h"

namespace {

namespace fs = std::filesystem;

enum class Kind { File, LargeFile, Folder, Fifo, LinkToFile, LinkToFolder, LinkToNothing, Nothing, kCount };

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name under `folder` with what it is (a file's bytes, a link's target).
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Not fs::relative: it would resolve a link to the name it points to.
        const std::string name = entry.path().string().substr(folder.string().size() + 1);
        if (entry.is_symlink()) {
            contents[name] = "link " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            contents[name] = "file " + (entry.file_size() > 4096 ? std::to_string(entry.file_size()) : Read(entry.path()));
        } else {
            contents[name] = entry.is_directory() ? "folder" : "other";
        }
    }
    return contents;
}

// A folder of this input's own, removed when it is done.
class Scratch {
public:
    Scratch() {
        std::string name = (fs::temp_directory_path() / "fuzz_snapshot_places-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) fuzz::Fail("cannot make a scratch folder");
        m_folder = name;
    }
    ~Scratch() { fs::remove_all(m_folder); }
    const fs::path& Folder() const { return m_folder; }

private:
    fs::path m_folder;
};

void Lay(Kind kind, const fs::path& folder, const std::string& text) {
    const fs::path at = folder / "s.snap";
    std::ofstream(folder / "victim", std::ios::binary) << text;
    fs::create_directory(folder / "victim.d");
    switch (kind) {
        case Kind::File: std::ofstream(at, std::ios::binary) << text; break;
        case Kind::LargeFile:
            std::ofstream(at, std::ios::binary) << text;
            fs::resize_file(at, snapshot::kLargestSnapshotFile + 1 + text.size());
            break;
        case Kind::Folder: fs::create_directory(at); break;
        case Kind::Fifo:
            if (::mkfifo(at.c_str(), 0600) != 0) fuzz::Fail("cannot make a FIFO");
            break;
        case Kind::LinkToFile: fs::create_symlink("victim", at); break;
        case Kind::LinkToFolder: fs::create_symlink("victim.d", at); break;
        case Kind::LinkToNothing: fs::create_symlink("nowhere", at); break;
        case Kind::Nothing:
        case Kind::kCount: break;
    }
}

void CheckLoad(Kind kind, const std::string& path, const std::string& text) {
    std::string reason;
    const std::optional<snapshot::Snapshot> loaded = snapshot::LoadSnapshot(path, &reason);
    if (!loaded) {
        FUZZ_CHECK(!reason.empty() && reason.find('\n') == std::string::npos, "a refusal not of one line: " + reason);
    }
    if (kind == Kind::File || kind == Kind::LinkToFile) {
        std::string parseReason;
        const std::optional<snapshot::Snapshot> parsed = snapshot::ParseSnapshot(text, &parseReason);
        FUZZ_CHECK(loaded.has_value() == parsed.has_value(), "a file reads otherwise than its text: " + reason);
    } else {
        FUZZ_CHECK(!loaded, "read as a snapshot from what is no regular file of at most the limit");
    }
}

void CheckSave(Kind kind, const fs::path& folder, const std::string& text, bool withBlocks, bool replace) {
    const std::string path = (folder / "s.snap").string();
    const std::map<std::string, std::string> before = Contents(folder);
    const std::string problem = snapshot::CheckSaveTarget(path, withBlocks, replace);
    FUZZ_CHECK(Contents(folder) == before, "checking the place changed the folder");
    FUZZ_CHECK(problem.find('\n') == std::string::npos, "a problem of more than one line");
    const bool free = kind == Kind::Nothing;
    FUZZ_CHECK(!free || problem.empty(), "a free place refused: " + problem);
    FUZZ_CHECK(!(kind == Kind::Folder || kind == Kind::Fifo) || !problem.empty(), "a folder or a FIFO taken as a file");
    FUZZ_CHECK(free || replace || !problem.empty(), "an existing name taken without replace");
    if (!problem.empty()) return;

    snapshot::Snapshot written;
    written.header = {"t", "p", "1", "v", withBlocks};
    written.records = {{"?1 I00 0", {"@1 0 " + snapshot::Escape(text.substr(0, 64))}, true}};
    {
        snapshot::SnapshotFiles files(path, withBlocks, replace);
        FUZZ_CHECK(files.Problem().empty(), "the check and the save disagree: " + files.Problem());
        if (withBlocks) std::ofstream(files.BlockFolder() + "/IE2-ch0.bin") << "block";
        const std::string failed = files.PutInPlace(written);
        FUZZ_CHECK(failed.empty(), "a place that was checked cannot be written: " + failed);
    }
    std::map<std::string, std::string> after = Contents(folder);
    FUZZ_CHECK(after["s.snap"] == "file " + snapshot::FormatSnapshot(written), "the snapshot is not what was written");
    after.erase("s.snap");
    if (withBlocks) {
        FUZZ_CHECK(after["s.snap.blocks"] == "folder" && after["s.snap.blocks/IE2-ch0.bin"] == "file block",
                   "the blocks are not in place");
        after.erase("s.snap.blocks");
        after.erase("s.snap.blocks/IE2-ch0.bin");
    }
    std::map<std::string, std::string> expected = before;
    expected.erase("s.snap");
    FUZZ_CHECK(after == expected, "saving changed more than the snapshot and its blocks");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    const auto kind = static_cast<Kind>(data.ConsumeIntegralInRange<int>(0, static_cast<int>(Kind::kCount) - 1));
    const bool withBlocks = data.ConsumeBool();
    const bool replace = data.ConsumeBool();
    const std::string text = data.ConsumeRemainingBytesAsString();
    Scratch scratch;
    Lay(kind, scratch.Folder(), text);
    CheckLoad(kind, (scratch.Folder() / "s.snap").string(), text);
    CheckSave(kind, scratch.Folder(), text, withBlocks, replace);
    return 0;
}
