#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#include <random>
#include <sys/stat.h>
#include <windows.h>

#include "platform/text.h"
#include "platform/utf8_path.h"

namespace platform {
namespace {

// Larger transfers are cut: the C runtime's calls take an unsigned int.
constexpr size_t kLargestCall = 1u << 30;

unsigned int CallLength(size_t length) { return static_cast<unsigned int>(length < kLargestCall ? length : kLargestCall); }

bool Attributes(const std::string& path, DWORD* attributes) {
    *attributes = ::GetFileAttributesW(Utf8ToWide(path).c_str());
    return *attributes != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

OpenFileKind KindOfOpenFile(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) return OpenFileKind::Other;
    switch (::GetFileType(handle)) {
        case FILE_TYPE_DISK: return OpenFileKind::Regular;
        case FILE_TYPE_CHAR: return OpenFileKind::CharacterDevice;  // a console, NUL, a COM port
        default: return OpenFileKind::Other;                        // a pipe
    }
}

namespace {

// A descriptor of a pipe is closed again: a reader at its other end could
// hold up every write.
int FileToWrite(int fd) {
    if (fd < 0 || KindOfOpenFile(fd) != OpenFileKind::Other) return fd;
    ::_close(fd);
    errno = EINVAL;
    return -1;
}

}  // namespace

int OpenFileForReading(const std::string& path) {
    return ::_wopen(Utf8ToWide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int OpenRegularFileForReading(const std::string& path, bool* notRegular) {
    *notRegular = false;
    // Devices (NUL, CON, COM1) and folders are not opened at all.
    if (PathExists(path) && !RegularFileSize(path)) {
        *notRegular = true;
        return -1;
    }
    const int fd = OpenFileForReading(path);
    if (fd < 0) return -1;
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        ::_close(fd);
        *notRegular = true;
        return -1;
    }
    return fd;
}

int CreateUniqueFile(const std::string& stem, std::string* path) {
    // As mkstemp: a name not taken yet, created exclusively (_O_EXCL opens
    // nothing that is there, a link included); another name when it is taken.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::minstd_rand pick(static_cast<unsigned>(::GetTickCount()) ^ static_cast<unsigned>(::GetCurrentProcessId()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + "-";
        for (int i = 0; i < 6; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
        const int fd = ::_wopen(Utf8ToWide(name).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            *path = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

int CreateFileForWriting(const std::string& path) {
    return FileToWrite(::_wopen(Utf8ToWide(path).c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                                _S_IREAD | _S_IWRITE));
}

int OpenFileForUpdate(const std::string& path) {
    return FileToWrite(::_wopen(Utf8ToWide(path).c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT));
}

long long ReadFromFile(int fd, void* buffer, size_t length) { return ::_read(fd, buffer, CallLength(length)); }

long long WriteToFile(int fd, const void* buffer, size_t length) { return ::_write(fd, buffer, CallLength(length)); }

int CloseFile(int fd) { return ::_close(fd); }

int TruncateFile(int fd, uint64_t size) {
    const auto length = static_cast<long long>(size);
    if (::_chsize_s(fd, length) != 0) return -1;
    return ::_lseeki64(fd, length, SEEK_SET) == length ? 0 : -1;
}

std::optional<uint64_t> OpenFileSize(int fd) {
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

std::optional<uint64_t> RegularFileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(Utf8ToWide(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return std::nullopt;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool IsFolder(const std::string& path) {
    DWORD attributes = 0;
    return Attributes(path, &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
    DWORD attributes = 0;
    return Attributes(path, &attributes);
}

bool SameExistingFile(const std::string& a, const std::string& b) {
    // The volume and file index of each, as the file system keeps them.
    std::error_code error;
    return std::filesystem::equivalent(Utf8Path(a), Utf8Path(b), error);
}

std::string CreateTemporaryFile(const std::string& stem) {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t path[MAX_PATH + 1] = {};
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0) return {};
    // Creates the file with a name of its own, as mkstemp does.
    if (::GetTempFileNameW(folder, Utf8ToWide(stem.substr(0, 3)).c_str(), 0, path) == 0) return {};
    return WideToUtf8(path);
}

void RemoveFile(const std::string& path) { ::DeleteFileW(Utf8ToWide(path).c_str()); }

}  // namespace platform
