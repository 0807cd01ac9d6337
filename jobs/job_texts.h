#pragma once
// The texts a job says about how it went, the same whichever front end
// shows them.
#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/transfer_progress.h"

// A reason quotes what it refuses: control bytes in it (a newline, a
// terminal's escape) are written as \n, \r, \t or \xNN, so that the reason
// stays one line and does nothing to the terminal. Other bytes stay as they
// are, UTF-8 names included.
std::string OneLine(const std::string& text);

// "the line failed: " and why; "" when the line did not fail.
std::string LineFailureText(const std::string& failure);

// What an interrupted run got done: "stopped by SIGINT: sent 1024 of 4096
// bytes, in piece 1 of 4" (the last reading of its transfer, when there was
// one), what `receiveFile` holds ("" : the run receives into no file), and
// "; port released" only where the run had opened its port (`portHeld`).
std::string InterruptionText(int signalNumber, const std::optional<toolkit::TransferProgress>& lastReading,
                             const std::string& receiveFile, bool portHeld);
