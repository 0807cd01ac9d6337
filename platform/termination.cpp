/*
 * Holds one pending signal number in a lock-free atomic that a signal handler can set and other
 * code polls; nothing here sets it back to 0.
 */
#include "platform/termination.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<int> g_pending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores into it");

}  // namespace

int PendingTermination() { return g_pending.load(); }

void RequestTermination(int signalNumber) {
    int none = 0;
    g_pending.compare_exchange_strong(none, signalNumber);  // the first request counts
}

}  // namespace platform
