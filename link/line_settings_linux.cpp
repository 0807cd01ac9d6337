#include "link/line_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "link/serial_port.h"

uint32_t LineErrorFlags(const LineErrorCounts& before, const LineErrorCounts& after) {
    uint32_t flags = 0;
    if (after.parity != before.parity) flags |= RX_PARITY_ERROR;
    if (after.frame != before.frame) flags |= RX_FRAME_ERROR;
    if (after.overrun != before.overrun) flags |= RX_OVERRUN;
    if (after.bufferOverrun != before.bufferOverrun) flags |= RX_QUEUE_OVERFLOW;
    return flags;
}

namespace {

struct SpeedEntry {
    uint32_t bitsPerSecond;
    speed_t code;
};

constexpr SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedCode(uint32_t bitsPerSecond, speed_t* code) {
    for (const SpeedEntry& e : kSpeeds) {
        if (e.bitsPerSecond == bitsPerSecond) {
            *code = e.code;
            return true;
        }
    }
    return false;
}

bool ParityBits(uint8_t parity, tcflag_t* bits) {
    switch (parity) {
        case NOPARITY: *bits = 0; return true;
        case ODDPARITY: *bits = PARENB | PARODD; return true;
        case EVENPARITY: *bits = PARENB; return true;
        case MARKPARITY: *bits = PARENB | PARODD | CMSPAR; return true;
        case SPACEPARITY: *bits = PARENB | CMSPAR; return true;
        default: return false;
    }
}

bool StopBitsFlag(uint8_t stopBits, tcflag_t* bits) {
    switch (stopBits) {
        case ONESTOPBIT: *bits = 0; return true;
        // termios knows no one and a half stop bits; two is the nearest the
        // receiver on the other side will accept.
        case ONE5STOPBITS:
        case TWOSTOPBITS: *bits = CSTOPB; return true;
        default: return false;
    }
}

}  // namespace

bool DcbToTermios(const Dcb& dcb, termios* out) {
    speed_t speed{};
    tcflag_t parity = 0;
    tcflag_t stop = 0;
    if (dcb.ByteSize != 8 || !SpeedCode(dcb.BaudRate, &speed) || !ParityBits(dcb.Parity, &parity) ||
        !StopBitsFlag(dcb.StopBits, &stop)) {
        errno = EINVAL;
        return false;
    }
    std::memset(out, 0, sizeof *out);
    // Input flags stay 0: no CR/LF translation, no stripping, no XON/XOFF, and
    // no INPCK, so a byte with a parity error is delivered as it came (no
    // error character) while the driver still counts the error.
    out->c_iflag = 0;
    out->c_oflag = 0;
    out->c_lflag = 0;
    out->c_cflag = CS8 | CREAD | CLOCAL | parity | stop;
    // DTR/DSR handshake and DSR sensitivity have no termios form; RTS/CTS is
    // the part of the hardware handshake the host can do.
    if (dcb.fOutxCtsFlow && dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) out->c_cflag |= CRTSCTS;
    out->c_cc[VMIN] = 1;
    out->c_cc[VTIME] = 0;
    cfsetispeed(out, speed);
    cfsetospeed(out, speed);
    return true;
}
