#pragma once
// The line settings of a tty: the device control block (dcb.h) translated
// into termios; and the driver's error counters, which stand for the error
// word of ClearCommError.
#include <termios.h>

#include "link/dcb.h"
#include "link/port_error.h"

// Translates the block into raw 8-bit termios: the speed, parity and stop
// bits asked for, no translation of any byte, CLOCAL | CREAD, no XON/XOFF,
// RTS/CTS only for the hardware handshake. EINVAL for a speed, parity or
// stop-bit code the host cannot set.
PortError DcbToTermios(const Dcb& dcb, termios* out);

// The driver's error counters (TIOCGICOUNT) that make a notification an error.
struct LineErrorCounts {
    int parity = 0;
    int frame = 0;
    int overrun = 0;
    int bufferOverrun = 0;
};

// Flags (serial_port.h) for the errors counted between two readings of the counters.
uint32_t LineErrorFlags(const LineErrorCounts& before, const LineErrorCounts& after);
