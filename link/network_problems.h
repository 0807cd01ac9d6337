#pragma once
// Why the last connect to a port over the network failed, kept by the
// port's name for the words of the port's problem once its open has failed
// (the open itself returns only the host's code). Any thread.
#include <string>

// `reason` in one line ("tcp://lab-7:4001: cannot connect (Connection
// refused)"); empty once a connect has succeeded.
void NoteNetworkProblem(const std::string& portName, const std::string& reason);
std::string NetworkProblem(const std::string& portName);
