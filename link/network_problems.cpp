/*
 * Keeps the latest failure reason per port name in one map behind one mutex, and words those
 * reasons. Ports that share a name share an entry.
 */
#include "link/network_problems.h"

#include <map>
#include <mutex>

#include "platform/debug_output.h"

namespace {

// Built at first use, so a call during another file's static initialisation still finds it ready.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::string>& Problems() {
    static std::map<std::string, std::string> problems;
    return problems;
}

}  // namespace

void NoteNetworkProblem(const std::string& portName, const std::string& reason) {
    const std::lock_guard<std::mutex> hold(Lock());
    if (reason.empty()) {
        Problems().erase(portName);
    } else {
        Problems()[portName] = reason;
    }
}

std::string NetworkProblem(const std::string& portName) {
    const std::lock_guard<std::mutex> hold(Lock());
    // Uses find because operator[] would add an empty entry for each name asked about. The
    // returned string is copied before the lock is released.
    const auto found = Problems().find(portName);
    return found == Problems().end() ? std::string() : found->second;
}

void TellNetworkProblem(const std::string& portName, const std::string& reason) {
    // Runs before the lock is taken, so slow output holds up no other thread's lookup.
    platform::DebugOutput(reason);
    NoteNetworkProblem(portName, reason);
}

std::string UnknownHostReason(const std::string& portName, const std::string& host, const std::string& why) {
    return portName + ": " + host + " is not known (" + why + ")";
}

std::string SlowLookupReason(const std::string& portName, const std::string& host) {
    return UnknownHostReason(portName, host, "no answer from the name lookup within 5 s");
}

std::string CannotConnectReason(const std::string& portName, const std::string& why) {
    return portName + ": cannot connect (" + why + ")";
}
