#include "platform/termination.h"

#include <atomic>
#include <csignal>

namespace platform {
namespace {

std::atomic<int> g_pending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores into it");

void OnTerminationSignal(int signalNumber) {
    int none = 0;
    g_pending.compare_exchange_strong(none, signalNumber);  // the first request counts
}

}  // namespace

void InstallTerminationHandlers() {
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking call comes back with EINTR
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

int PendingTermination() { return g_pending.load(); }

void RequestTermination(int signalNumber) { OnTerminationSignal(signalNumber); }

}  // namespace platform
