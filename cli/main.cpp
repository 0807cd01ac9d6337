#include <iostream>

#include "cli/runners/run_cli.h"
#include "platform/program.h"
#include "platform/termination.h"

int main(int argc, char** argv) {
    // Ctrl+C and SIGTERM end a transfer at its next wait; the port is
    // released and the status tells which signal it was.
    platform::KeepStandardStreamsOpen();
    platform::InstallTerminationHandlers();
    const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
    return RunCli(args, ConsoleStreams{std::cout, std::cerr, platform::IsTerminal(1), platform::IsTerminal(2)});
}
