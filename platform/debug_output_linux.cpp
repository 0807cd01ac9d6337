/*
 * Takes the program name from glibc and sends debug lines, when asked, to standard error.
 */
#include "platform/debug_output.h"

#include <cerrno>  // program_invocation_short_name
#include <unistd.h>

#include "platform/files.h"

namespace platform {

std::string HostProgramName() { return program_invocation_short_name; }

void WriteHostDebugLine(const std::string& line, bool toStandardError) {
    if (!toStandardError) return;
    // A short write is continued with the rest of the line.
    WriteFully(STDERR_FILENO, line.data(), line.size());
}

}  // namespace platform
