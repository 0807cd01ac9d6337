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
