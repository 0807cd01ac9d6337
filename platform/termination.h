#pragma once
// A request from the system to end the program (SIGTERM, SIGINT, SIGHUP, or
// a desktop ending its session; on Windows Ctrl+C, Ctrl+Break and the
// console's closing). The handlers only note it; the program ends at its
// next safe point: a command gives up its wait, the port is released,
// files keep what was complete.
//
// A request is kept as a signal number on every host (Ctrl+C is SIGINT,
// Ctrl+Break SIGBREAK, the console's closing SIGTERM), so the exit status
// is 128 + that number everywhere.
#include <string>

namespace platform {

// Installs the handlers (POSIX: SIGTERM, SIGINT and SIGHUP, and SIGPIPE
// ignored; Windows: the console's control handler).
void InstallTerminationHandlers();
// The signal that asked for the end, 0 while none did.
int PendingTermination();
// Notes a request that did not come as a signal (a desktop's end of session).
void RequestTermination(int signalNumber);
// The exit status for an ended program: 128 + the signal number.
inline int TerminationStatus(int signalNumber) { return 128 + signalNumber; }
// What asked for the end, in words for the operator: "SIGINT" on POSIX,
// "Ctrl+C" on Windows.
std::string TerminationName(int signalNumber);

}  // namespace platform
