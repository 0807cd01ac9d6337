#pragma once
// Where an interrupted flash job stopped, kept so that --resume can go on
// from there. One small file per job in the user's state folder, named by a
// hash of what identifies the job: port device, unit ID, job, the image (its
// SHA-256; for a read the receive file and the size) and the address. Only
// the piece to go on from is taken from it, and only when every one of
// those matches the job as given now; a damaged file is reported and never
// trusted.
#include <cstdint>
#include <optional>
#include <string>

struct JournalKey {
    std::string device;
    char id = '1';
    std::string job;    // "flash-write" or "flash-read"
    std::string image;  // write: the image's SHA-256; read: the receive file's absolute path
    uint64_t length = 0;
    uint32_t address = 0;
    uint32_t pieces = 0;

    bool operator==(const JournalKey&) const = default;
};

// What one entry file says.
struct JournalEntry {
    JournalKey key;
    uint32_t nextPiece = 0;

    bool operator==(const JournalEntry&) const = default;
};

// The text of an entry file.
std::string FormatJournalEntry(const JournalEntry& entry);
// The entry an entry file's text holds, every field of it with its type and
// range checked; nothing when it holds none, and *reason says why in a few
// words ("damaged (no \"job_key\")", "of another format").
std::optional<JournalEntry> ParseJournalEntry(const std::string& text, std::string* reason);

class ResumeJournal {
public:
    // The journal in `folder` ("" : the user's state folder).
    explicit ResumeJournal(std::string folder = {});

    // The piece to go on from, when an entry matches `key`; else nothing,
    // and *problem says why when the entry was there but is not to be
    // trusted (damaged, another job's, not a regular file).
    std::optional<uint32_t> Find(const JournalKey& key, std::string* problem) const;
    // Notes that the job stopped before `piece`; "" or why it could not.
    std::string Save(const JournalKey& key, uint32_t piece) const;
    // The job has completed: its entry goes.
    void Forget(const JournalKey& key) const;
    // The file that holds the entry for `key`; "" when there is no folder.
    std::string EntryPath(const JournalKey& key) const;

private:
    std::string m_folder;
};
