#include "platform/program.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::string OwnExecutablePath() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

bool IsTerminal(int stream) { return ::isatty(stream) == 1; }

}  // namespace platform
