#include "platform/files.h"

#include <cerrno>
#include <system_error>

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

WholeFile ReadRegularFile(const std::string& path, uint64_t limit) {
    WholeFile file;
    const int fd = OpenRegularFile(path, &file.problem);
    if (fd < 0) return file;
    // Read to its end rather than by its size: a file that grows while it
    // is read stops at one byte over the limit all the same.
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const long long n = ReadFromFile(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            file.problem = std::generic_category().message(errno);
            break;
        }
        if (n == 0) {
            file.bytes = std::move(bytes);
            break;
        }
        if (bytes.size() + static_cast<uint64_t>(n) > limit) {
            file.problem = "it is larger than " + std::to_string(limit) + " bytes";
            break;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    CloseFile(fd);
    return file;
}

}  // namespace platform
