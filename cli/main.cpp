#include <iostream>
#include <unistd.h>

#include "cli/run_cli.h"
#include "platform/termination.h"

int main(int argc, char** argv) {
    // Ctrl+C and SIGTERM end a transfer at its next wait; the port is
    // released and the status tells which signal it was.
    platform::InstallTerminationHandlers();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunCli(args, ConsoleStreams{std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1, ::isatty(STDERR_FILENO) == 1});
}
