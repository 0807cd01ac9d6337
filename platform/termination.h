#pragma once
// A request from the system to end the program (SIGTERM, SIGINT, SIGHUP, or
// a desktop ending its session). The handlers only note it; the program
// ends at its next safe point: a command gives up its wait, the port is
// released, files keep what was complete.
namespace platform {

// Installs the handlers for SIGTERM, SIGINT and SIGHUP.
void InstallTerminationHandlers();
// The signal that asked for the end, 0 while none did.
int PendingTermination();
// Notes a request that did not come as a signal (a desktop's end of session).
void RequestTermination(int signalNumber);
// The exit status for an ended program: 128 + the signal number.
inline int TerminationStatus(int signalNumber) { return 128 + signalNumber; }

}  // namespace platform
