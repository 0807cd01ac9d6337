#include "platform/debug_output.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

std::string HostProgramName() { return program_invocation_short_name; }

void WriteHostDebugLine(const std::string& line, bool toStandardError) {
    if (!toStandardError) return;
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace platform
