#pragma once
// The debug output channel: texts for the developer, never for the operator.
//
// By default a text goes to standard error as one line, prefixed with the
// program name, and only while the environment variable TRMX_DEBUG is set.
// Tests may install a sink of their own to see what was written.
#include <string_view>

namespace platform {

using DebugSink = void (*)(std::string_view text);

void DebugOutput(std::string_view text);
// Installs `sink` (nullptr: standard error under TRMX_DEBUG); returns the one it replaces.
DebugSink SetDebugSink(DebugSink sink);

}  // namespace platform
