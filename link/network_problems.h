#pragma once
// Why the last connect to a port over the network failed, kept by the
// port's name for the words of the port's problem once its open has failed
// (the open itself returns only the host's code). Any thread.
#include <string>

// `reason` in one line ("tcp://lab-7:4001: cannot connect (Connection
// refused)"); empty once a connect has succeeded.
void NoteNetworkProblem(const std::string& portName, const std::string& reason);
std::string NetworkProblem(const std::string& portName);

// Told to the debug output and noted for the port, as above.
void TellNetworkProblem(const std::string& portName, const std::string& reason);
// The words of a connect that failed, the same on every host; `why` in the
// words of the C library's texts ("Connection refused").
// "tcp://lab-7:4001: lab-7 is not known (Name or service not known)"
std::string UnknownHostReason(const std::string& portName, const std::string& host, const std::string& why);
// A name lookup given up at the connect's limit: "tcp://lab-7:4001: lab-7
// is not known (no answer from the name lookup within 5 s)".
std::string SlowLookupReason(const std::string& portName, const std::string& host);
// "tcp://lab-7:4001: cannot connect (Connection refused)"
std::string CannotConnectReason(const std::string& portName, const std::string& why);
