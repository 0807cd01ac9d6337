#include "platform/program.h"

#include <unistd.h>

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

bool IsTerminal(int stream) { return ::isatty(stream) == 1; }

}  // namespace platform
