#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int OpenFileForReading(const std::string& path) {
    // Not blocking while it opens: a FIFO with no writer would hold the
    // program (and the port it has open) for ever. Its reads then find
    // the end at once; everything else reads as before.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fd;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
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
    // Should the path have become a FIFO since, O_NONBLOCK still opens it at
    // once, and the descriptor's own look refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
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

int CreateFileForWriting(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int OpenFileForUpdate(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }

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
