#include "link/line_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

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

// Each: the termios form of a setting, none for one the host cannot set.
std::optional<speed_t> SpeedCode(uint32_t bitsPerSecond) {
    for (const SpeedEntry& e : kSpeeds) {
        if (e.bitsPerSecond == bitsPerSecond) return e.code;
    }
    return std::nullopt;
}

std::optional<tcflag_t> ParityBits(uint8_t parity) {
    switch (parity) {
        case NOPARITY: return 0;
        case ODDPARITY: return PARENB | PARODD;
        case EVENPARITY: return PARENB;
        case MARKPARITY: return PARENB | PARODD | CMSPAR;
        case SPACEPARITY: return PARENB | CMSPAR;
        default: return std::nullopt;
    }
}

std::optional<tcflag_t> StopBitsFlag(uint8_t stopBits) {
    switch (stopBits) {
        case ONESTOPBIT: return 0;
        // termios knows no one and a half stop bits; two is the nearest the
        // receiver on the other side will accept.
        case ONE5STOPBITS:
        case TWOSTOPBITS: return CSTOPB;
        default: return std::nullopt;
    }
}

}  // namespace

PortError DcbToTermios(const Dcb& dcb, termios* out) {
    const std::optional<speed_t> speedCode = SpeedCode(dcb.BaudRate);
    const std::optional<tcflag_t> parityBits = ParityBits(dcb.Parity);
    const std::optional<tcflag_t> stopBits = StopBitsFlag(dcb.StopBits);
    if (dcb.ByteSize != 8 || !speedCode || !parityBits || !stopBits) return HostError(EINVAL);
    const speed_t speed = *speedCode;
    const tcflag_t parity = *parityBits;
    const tcflag_t stop = *stopBits;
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
    return kPortOk;
}
