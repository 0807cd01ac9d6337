#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/open_posix.h"

namespace platform {

namespace {

int CloseKeepingError(int fd, int error) {
    ::close(fd);
    errno = error;
    return -1;
}

// A file to write into: what a reader at the other end could hold up (a
// FIFO, a pipe), or a disk itself, is closed again.
int OpenFileToWrite(const std::string& path, int flags, mode_t mode = 0) {
    const int fd = OpenWithoutWaiting(path, flags, mode);
    if (fd >= 0 && KindOfOpenFile(fd) == OpenFileKind::Other) return CloseKeepingError(fd, EINVAL);
    return fd;
}

}  // namespace

int OpenWithoutWaiting(const std::string& path, int flags, mode_t mode) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0) return fd;
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return CloseKeepingError(fd, errno);
    return fd;
}

int OpenRegularFileForReading(const std::string& path, bool* notRegular) {
    *notRegular = false;
    // Looked at before it is opened: opening a device can act on it (a
    // serial line raises DTR).
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    if (!S_ISREG(info.st_mode)) {
        *notRegular = true;
        return -1;
    }
    // Should the path have become a FIFO since, it still opens at once, and
    // the descriptor's own look refuses it.
    const int fd = OpenWithoutWaiting(path, O_RDONLY);
    if (fd < 0) return -1;
    if (KindOfOpenFile(fd) != OpenFileKind::Regular) {
        ::close(fd);
        *notRegular = true;
        return -1;
    }
    return fd;
}

int CreateUniqueFile(const std::string& stem, std::string* path) {
    // mkostemp creates with O_EXCL, which neither follows a link nor opens
    // what is there.
    std::string name = stem + "-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) *path = name;
    return fd;
}

int OpenFileForReading(const std::string& path) { return OpenWithoutWaiting(path, O_RDONLY); }

int CreateFileForWriting(const std::string& path) { return OpenFileToWrite(path, O_RDWR | O_CREAT | O_TRUNC, 0666); }

int OpenFileForUpdate(const std::string& path) { return OpenFileToWrite(path, O_RDWR); }

long long ReadFromFile(int fd, void* buffer, size_t length) { return ::read(fd, buffer, length); }

long long WriteToFile(int fd, const void* buffer, size_t length) { return ::write(fd, buffer, length); }

int CloseFile(int fd) { return ::close(fd); }

int TruncateFile(int fd, uint64_t size) {
    const auto length = static_cast<off_t>(size);
    if (::ftruncate(fd, length) != 0) return -1;
    return ::lseek(fd, length, SEEK_SET) == length ? 0 : -1;
}

std::optional<uint64_t> OpenFileSize(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

OpenFileKind KindOfOpenFile(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return OpenFileKind::Other;
    if (S_ISREG(info.st_mode)) return OpenFileKind::Regular;
    return S_ISCHR(info.st_mode) ? OpenFileKind::CharacterDevice : OpenFileKind::Other;
}

std::optional<uint64_t> RegularFileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool SameExistingFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string CreateTemporaryFile(const std::string& stem) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return {};
    ::close(fd);
    return path;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace platform
