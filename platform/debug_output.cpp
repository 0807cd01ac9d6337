#include "platform/debug_output.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

void DefaultSink(std::string_view text) {
    // One write per line, so that lines of two threads do not interleave.
    std::string line = HostProgramName();
    line += ": ";
    line += text;
    line += '\n';
    WriteHostDebugLine(line, std::getenv("TRMX_DEBUG") != nullptr);
}

std::atomic<DebugSink> g_sink{&DefaultSink};

}  // namespace

void DebugOutput(std::string_view text) { g_sink.load(std::memory_order_acquire)(text); }

DebugSink SetDebugSink(DebugSink sink) {
    DebugSink previous = g_sink.exchange(sink ? sink : &DefaultSink, std::memory_order_acq_rel);
    return previous == &DefaultSink ? nullptr : previous;
}

}  // namespace platform
