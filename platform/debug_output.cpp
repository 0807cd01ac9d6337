#include "platform/debug_output.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

void StandardErrorSink(std::string_view text) {
    if (std::getenv("TRMX_DEBUG") == nullptr) return;
    // One write per line, so that lines of two threads do not interleave.
    std::string line = program_invocation_short_name;
    line += ": ";
    line += text;
    line += '\n';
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

std::atomic<DebugSink> g_sink{&StandardErrorSink};

}  // namespace

void DebugOutput(std::string_view text) { g_sink.load(std::memory_order_acquire)(text); }

DebugSink SetDebugSink(DebugSink sink) {
    DebugSink previous = g_sink.exchange(sink ? sink : &StandardErrorSink, std::memory_order_acq_rel);
    return previous == &StandardErrorSink ? nullptr : previous;
}

}  // namespace platform
