#pragma once
// A snapshot's files: the place it is saved (checked before anything is
// asked of the unit, and put in place all at once), the folder of its
// blocks, and a snapshot file read back.
#include <cstddef>
#include <optional>
#include <string>

#include "app/unit_snapshot.h"

namespace snapshot {

// The largest file read as a snapshot. A snapshot of every request with
// its blocks holds 188 lines, each the request and a few log lines of
// replies of at most 100 bytes (400 when every byte is escaped): well under
// 1 MiB. 16 MiB leaves room for that many times more, and is still read at
// once; anything larger (a device, a file given by mistake) is refused
// instead of read until memory runs out.
inline constexpr size_t kLargestSnapshotFile = size_t{16} << 20;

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

// A folder of our own in the system's temporary folder, for the blocks of
// a snapshot that is only kept in memory; removed with this object.
class TemporaryBlockFolder {
public:
    TemporaryBlockFolder();
    ~TemporaryBlockFolder();
    TemporaryBlockFolder(const TemporaryBlockFolder&) = delete;
    TemporaryBlockFolder& operator=(const TemporaryBlockFolder&) = delete;

    // "" when it could not be made (the reason in Problem()).
    const std::string& Path() const { return m_path; }
    const std::string& Problem() const { return m_problem; }

private:
    std::string m_path;
    std::string m_problem;
};

// A snapshot file read back (a regular file of at most
// kLargestSnapshotFile bytes); nullopt with the reason.
std::optional<Snapshot> LoadSnapshot(const std::string& path, std::string* reason);

}  // namespace snapshot
