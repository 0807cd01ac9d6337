#include "platform/files.h"

#include <cerrno>
#include <cstring>

namespace platform {

// The loops every caller of read(2) and write(2) needs: a call may move
// fewer bytes than asked (a signal, a pipe, a nearly full disk) and is
// simply made again for the rest.

size_t WriteFully(int fd, const void* data, size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < length) {
        const long long n = WriteToFile(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t ReadFully(int fd, void* data, size_t length) {
    auto* bytes = static_cast<unsigned char*>(data);
    size_t done = 0;
    while (done < length) {
        const long long n = ReadFromFile(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

FileContents ReadRegularFile(const std::string& path, size_t limit) {
    FileContents contents;
    bool notRegular = false;
    const int fd = OpenRegularFileForReading(path, &notRegular);
    if (fd < 0) {
        const bool absent = !notRegular && (errno == ENOENT || errno == ENOTDIR);
        contents.result = notRegular ? FileContents::Result::NotRegular
                          : absent   ? FileContents::Result::Absent
                                     : FileContents::Result::Failed;
        contents.reason = notRegular ? "is not a regular file" : absent ? "does not exist" : std::strerror(errno);
        return contents;
    }
    // One byte past the limit tells a file that is too large from one that just fits.
    contents.bytes.resize(limit + 1);
    errno = 0;
    contents.bytes.resize(ReadFully(fd, contents.bytes.data(), contents.bytes.size()));
    const int readError = errno;
    CloseFile(fd);
    if (contents.bytes.size() > limit) {
        contents.result = FileContents::Result::TooLarge;
        contents.reason = "is larger than " + std::to_string(limit) + " bytes";
    } else if (readError != 0) {
        contents.result = FileContents::Result::Failed;
        contents.reason = std::strerror(readError);
    } else {
        contents.result = FileContents::Result::Read;
        return contents;
    }
    contents.bytes.clear();
    return contents;
}

}  // namespace platform
