#pragma once
// The device control block of a port: every member the port sets, built
// from zero out of the port's fields. The Win32 port hands it to the driver
// as it is; the POSIX port translates it into termios (line_settings.h).
#include <cstdint>

// Codes of the port's fields (the same numbers the original port used).
enum : uint8_t { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };
enum : uint8_t { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4 };
enum : uint8_t { DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2 };
enum : uint8_t { RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2 };

// The device control block: every member the port sets, nothing read back
// from the driver first.
struct Dcb {
    uint32_t DCBlength = 28;
    uint32_t BaudRate = 0;
    uint8_t fBinary = 0;
    uint8_t fParity = 0;
    uint8_t fOutxCtsFlow = 0;
    uint8_t fOutxDsrFlow = 0;
    uint8_t fDtrControl = 0;
    uint8_t fDsrSensitivity = 0;
    uint8_t fTXContinueOnXoff = 0;
    uint8_t fOutX = 0;
    uint8_t fInX = 0;
    uint8_t fErrorChar = 0;
    uint8_t fNull = 0;
    uint8_t fRtsControl = 0;
    uint8_t fAbortOnError = 0;
    uint8_t ByteSize = 0;
    uint8_t Parity = 0;
    uint8_t StopBits = 0;
};

Dcb BuildDcb(uint32_t baudRate, uint8_t parity, uint8_t stopBits, int flowControl);

// The flag members packed into one word, bit by bit in declaration order
// (0x1011 for a plain line without parity).
uint32_t PackedDcbFlags(const Dcb& dcb);
