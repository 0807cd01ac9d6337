#pragma once
// Files named by the operator, as raw bytes: paths are UTF-8 on every host
// (Windows takes them through its wide functions), no byte is translated
// (no text mode), and descriptors are not passed on to child processes.
// The calls keep the host's errno on failure.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A descriptor for reading, -1 on failure.
int OpenFileForReading(const std::string& path);
// Created, or emptied when it exists; open for reading and writing; -1 on failure.
// Both take a regular file or a character device (/dev/full, to which a
// write fails at once): a FIFO, a pipe or a block device is refused
// (EINVAL) once open, and the open itself never waits for the other end
// of a FIFO.
int CreateFileForWriting(const std::string& path);
// An existing file, open for reading and writing as it is; -1 on failure.
int OpenFileForUpdate(const std::string& path);
// As read(2) and write(2): bytes moved, 0 at the end, -1 on failure.
long long ReadFromFile(int fd, void* buffer, size_t length);
long long WriteToFile(int fd, const void* buffer, size_t length);
// As many bytes as the file takes or gives, up to `length`: a short move
// is made again for the rest (also after EINTR); returns the bytes moved,
// fewer than `length` only at a failure or the file's end.
size_t WriteFully(int fd, const void* data, size_t length);
size_t ReadFully(int fd, void* data, size_t length);
// 0 on success, as close(2).
int CloseFile(int fd);
// Cuts an open file back to `size` bytes and puts its offset there; 0 on
// success.
int TruncateFile(int fd, uint64_t size);
// The size of an open file; nullopt when it cannot be looked at.
std::optional<uint64_t> OpenFileSize(int fd);
// What an open descriptor is. Looked at on the descriptor, not the name:
// a name can be swapped for a FIFO between a look and the open.
enum class OpenFileKind { Regular, CharacterDevice, Other };  // Other: a FIFO, a pipe, a block device...
OpenFileKind KindOfOpenFile(int fd);

// A plain file open for reading, -1 when it is not one or cannot be opened:
// a FIFO, a device or a folder is not waited on (a FIFO with no writer would
// hold the program for ever); *notRegular then says so, else errno says why.
int OpenRegularFileForReading(const std::string& path, bool* notRegular);

// The bytes of a small plain file the program keeps for itself, read without
// waiting on anything that is not one, and never more than `limit` of them.
struct FileContents {
    enum class Result { Read, Absent, NotRegular, TooLarge, Failed };
    Result result = Result::Absent;
    std::string bytes;   // Read: all of the file
    std::string reason;  // otherwise: why not, in a few words ("is not a regular file")
    bool Read() const { return result == Result::Read; }
};
FileContents ReadRegularFile(const std::string& path, size_t limit);

// A new file of the program's own, created where nothing was, under the
// name `stem` followed by a few characters that make it unique: nothing
// there is followed or overwritten (a planted link or FIFO only takes
// another name). Open for writing; -1 on failure, else *path is its name.
int CreateUniqueFile(const std::string& stem, std::string* path);

// The size of a plain file; nullopt for a folder, a device, or a path that
// cannot be looked at.
std::optional<uint64_t> RegularFileSize(const std::string& path);
bool IsFolder(const std::string& path);
bool PathExists(const std::string& path);
// Both names exist and are one file (the same device and inode: a link, a
// hard link, another spelling of the path), devices included.
bool SameExistingFile(const std::string& a, const std::string& b);

// A new empty file of the program's own in the temporary folder; its path,
// empty on failure.
std::string CreateTemporaryFile(const std::string& stem);
void RemoveFile(const std::string& path);

}  // namespace platform
