#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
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

int CreateFileForWriting(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int CreateNewFile(const std::string& path) {
    // O_EXCL fails on any name that exists, a dangling link included.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

namespace {

// Why a file of this mode is not read as a file.
std::string NotRegular(mode_t mode) {
    return S_ISDIR(mode) ? "it is a folder" : "it is not a regular file (a FIFO or a device?)";
}

}  // namespace

int OpenRegularFile(const std::string& path, std::string* problem) {
    // Looked at before it is opened (opening a device can change its line);
    // and again through the descriptor, in case the name moved in between.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *problem = NotRegular(info.st_mode);
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *problem = std::generic_category().message(errno);
        return -1;
    }
    const bool looked = ::fstat(fd, &info) == 0;
    if (!looked || !S_ISREG(info.st_mode)) {
        *problem = looked ? NotRegular(info.st_mode) : std::generic_category().message(errno);
        ::close(fd);
        return -1;
    }
    return fd;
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
