#pragma once
// The waits that a tty and a socket share on Linux: an eventfd that wakes
// the monitor's wait, and the wait until a descriptor takes more bytes.
#include <cstdint>

#include "link/port_error.h"
#include "link/transport.h"

// Writes the eventfd `wake` (none when it is closed: -1).
PortError SignalWake(int wake);
// Takes the wake that has come, if another wait has not taken it first.
void DrainWake(int wake);
// Waits at most `ms` for the eventfd `wake` (*woken: one came, taken).
PortError WaitForWakeOn(int wake, uint32_t ms, bool* woken);
// Waits until `fd` takes more bytes, without a limit, in slices of
// `intervalMs` when `whileWaiting` is set (its false gives the wait up:
// *gaveUp). `broken` gives the error of a descriptor that failed instead.
PortError WaitUntilWritable(int fd, const Transport::WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp,
                            PortError (*broken)(int fd, short revents));
