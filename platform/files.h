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

// A new file for writing, made only when nothing has its name yet (not
// even a symbolic link, which is never followed); -1 on failure (EEXIST
// when something has the name).
int CreateNewFile(const std::string& path);

// An existing regular file, open for reading; -1 with why not in
// `problem` ("it is a folder", the system's text, ...). It is opened
// without waiting and looked at through the opened descriptor.
int OpenRegularFile(const std::string& path, std::string* problem);
// A regular file read whole, or why not (as OpenRegularFile, or "it is
// larger than N bytes"). It is opened without waiting (a
// FIFO with no writer would hold the program for ever) and looked at
// through the opened descriptor, so what is read is what was looked at.
struct WholeFile {
    std::optional<std::string> bytes;  // the content, when it was read
    std::string problem;               // else why not, for a person: "is a folder", ...
};
WholeFile ReadRegularFile(const std::string& path, uint64_t limit);

// The size of a plain file; nullopt for a folder, a device, or a path that
// cannot be looked at.
std::optional<uint64_t> RegularFileSize(const std::string& path);
bool IsFolder(const std::string& path);
bool PathExists(const std::string& path);

// A new empty file of the program's own in the temporary folder; its path,
// empty on failure.
std::string CreateTemporaryFile(const std::string& stem);
void RemoveFile(const std::string& path);

}  // namespace platform
