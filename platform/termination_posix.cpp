/*
 * Passes SIGTERM, SIGINT and SIGHUP to RequestTermination, which only touches a lock-free atomic
 * and so may run inside a signal handler.
 */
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
}

std::string TerminationName(int signalNumber) {
    const char* abbreviation = sigabbrev_np(signalNumber);
    // The abbreviation lacks its prefix ("INT" for SIGINT); an unknown number is written in
    // digits. The temporary string lives until the whole expression is done.
    return std::string("SIG") + (abbreviation != nullptr ? abbreviation : std::to_string(signalNumber).c_str());
}

}  // namespace platform
