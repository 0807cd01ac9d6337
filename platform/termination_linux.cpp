#include "platform/termination.h"

#include <csignal>
#include <cstring>

namespace platform {
namespace {

void OnTerminationSignal(int signalNumber) { RequestTermination(signalNumber); }

}  // namespace

void InstallTerminationHandlers() {
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocking call comes back with EINTR
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) sigaction(signalNumber, &action, nullptr);
    // A reader that has gone (a closed pipe on standard output, a parent
    // that no longer reads the status descriptor) is no request to end: the
    // write fails and the transfer goes on, so a unit is never left half
    // flashed for it and the exit status still says how it ended.
    signal(SIGPIPE, SIG_IGN);
}

std::string TerminationName(int signalNumber) {
    const char* abbreviation = sigabbrev_np(signalNumber);
    return std::string("SIG") + (abbreviation != nullptr ? abbreviation : std::to_string(signalNumber).c_str());
}

}  // namespace platform
