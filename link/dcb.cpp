/*
 * Builds a port's control block and packs its flag members into one word. BuildDcb checks no
 * codes: parity and stop bits are copied as given, and DcbToTermios refuses bad ones with EINVAL.
 */
#include "link/dcb.h"

Dcb BuildDcb(uint32_t baudRate, uint8_t parity, uint8_t stopBits, int flowControl) {
    // Any value but 1 means a plain line, with DTR and RTS simply enabled.
    const bool handshake = flowControl == 1;
    Dcb dcb;
    dcb.BaudRate = baudRate;
    dcb.fBinary = 1;
    dcb.fParity = parity != NOPARITY ? 1 : 0;
    dcb.fOutxCtsFlow = handshake ? 1 : 0;
    dcb.fOutxDsrFlow = handshake ? 1 : 0;
    dcb.fDtrControl = handshake ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = handshake ? 1 : 0;
    dcb.fRtsControl = handshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.ByteSize = 8;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    return dcb;
}

uint32_t PackedDcbFlags(const Dcb& d) {
    struct Field {
        uint8_t value;
        unsigned width;
    };
    const Field fields[] = {
        {d.fBinary, 1},         {d.fParity, 1},           {d.fOutxCtsFlow, 1}, {d.fOutxDsrFlow, 1},
        {d.fDtrControl, 2},     {d.fDsrSensitivity, 1},   {d.fTXContinueOnXoff, 1},
        {d.fOutX, 1},           {d.fInX, 1},              {d.fErrorChar, 1},   {d.fNull, 1},
        {d.fRtsControl, 2},     {d.fAbortOnError, 1},
    };
    uint32_t word = 0;
    unsigned shift = 0;
    for (const Field& f : fields) {
        // The mask keeps an oversized value out of its neighbours' bits. A handshake line without
        // parity packs to 0x206D: RTS value 2 at bit 12 gives 0x2000.
        word |= (static_cast<uint32_t>(f.value) & ((1u << f.width) - 1u)) << shift;
        shift += f.width;
    }
    return word;
}
