#include "platform/files.h"

#include <cerrno>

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

}  // namespace platform
