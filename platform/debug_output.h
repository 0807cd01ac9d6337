#pragma once
// The debug output channel: texts for the developer, never for the operator.
//
// By default a text goes to standard error as one line, prefixed with the
// program name, while the environment variable TRMX_DEBUG is set; on
// Windows it also goes to the debugger's output, always, as a Windows
// program's diagnostics do. Tests may install a sink of their own to see
// what was written.
#include <string>
#include <string_view>

namespace platform {

using DebugSink = void (*)(std::string_view text);

void DebugOutput(std::string_view text);
// Installs `sink` (nullptr: the default channel); returns the one it replaces.
DebugSink SetDebugSink(DebugSink sink);

// The host's part (debug_output_linux.cpp, debug_output_win32.cpp): the
// program's short name, and one whole line (ending in a line feed) written
// to the host's channel; to standard error only when `toStandardError`.
std::string HostProgramName();
void WriteHostDebugLine(const std::string& line, bool toStandardError);

}  // namespace platform
