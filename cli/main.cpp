#include <climits>
#include <iostream>
#include <unistd.h>

#include "cli/run_cli.h"
#include "platform/termination.h"

namespace {

std::string OwnPath() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    // Ctrl+C and SIGTERM end a transfer at its next wait; the port is
    // released and the status tells which signal it was.
    platform::InstallTerminationHandlers();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunCli(args, ConsoleStreams{std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1, ::isatty(STDERR_FILENO) == 1,
                                       OwnPath()});
}
