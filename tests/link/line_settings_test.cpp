/*
 * Checks, without opening a port, how line settings become a device control block, a packed flag
 * word and a raw termios, and which settings are refused. The block tests run rows through
 * BuildDcb and hand the result to PackedDcbFlags or DcbToTermios. The remaining tests cover the
 * device path chosen for a COM number and the flags derived from two readings of the error
 * counters. The path test works through environment variables, which the whole process shares.
 */
#include "link/line_settings.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>

#include "link/com_ports.h"
#include "link/serial_port.h"

namespace {

struct FlagsRow {
    int flowControl;
    uint8_t parity;
    uint32_t packed;
};

// Parity other than NOPARITY adds 0x2 to the word: 0x1011 becomes 0x1013, and with flow control 1,
// 0x206D becomes 0x206F.
TEST(DeviceControlBlock, PackedFlagsFollowFlowControlAndParity) {
    const FlagsRow rows[] = {
        {0, NOPARITY, 0x1011}, {0, EVENPARITY, 0x1013}, {1, NOPARITY, 0x206D},
        {1, EVENPARITY, 0x206F}, {7, ODDPARITY, 0x1013},  // any value but 1 means no handshake
    };
    for (const FlagsRow& row : rows) {
        const Dcb dcb = BuildDcb(19200, row.parity, ONESTOPBIT, row.flowControl);
        EXPECT_EQ(PackedDcbFlags(dcb), row.packed) << "flow " << row.flowControl << " parity " << int(row.parity);
        EXPECT_EQ(dcb.DCBlength, 28u);
        EXPECT_EQ(dcb.ByteSize, 8);
    }
}

struct TermiosRow {
    uint8_t parity;
    uint8_t stopBits;
    int flowControl;
    tcflag_t expected;  // of PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS
};

// Mark and space parity both need CMSPAR, and PARODD tells them apart. Termios has no one and a
// half stop bits, so ONE5STOPBITS is expected as CSTOPB, like two.
TEST(DeviceControlBlock, TranslatesToRawTermios) {
    const tcflag_t framing = PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    const TermiosRow rows[] = {
        {NOPARITY, ONESTOPBIT, 0, 0},
        {ODDPARITY, ONESTOPBIT, 0, PARENB | PARODD},
        {EVENPARITY, TWOSTOPBITS, 0, PARENB | CSTOPB},
        {MARKPARITY, ONE5STOPBITS, 0, PARENB | PARODD | CMSPAR | CSTOPB},
        {SPACEPARITY, ONESTOPBIT, 1, PARENB | CMSPAR | CRTSCTS},
    };
    for (const TermiosRow& row : rows) {
        termios t{};
        ASSERT_EQ(DcbToTermios(BuildDcb(19200, row.parity, row.stopBits, row.flowControl), &t), kPortOk);
        EXPECT_EQ(t.c_cflag & framing, row.expected) << "parity " << int(row.parity);
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t{CS8});
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
        EXPECT_EQ(t.c_iflag, 0u);  // no CR/LF translation, no XON/XOFF, no stripping
        EXPECT_EQ(t.c_oflag, 0u);
        EXPECT_EQ(t.c_lflag, 0u);
        EXPECT_EQ(cfgetospeed(&t), speed_t{B19200});
        EXPECT_EQ(cfgetispeed(&t), speed_t{B19200});
    }
}

TEST(DeviceControlBlock, RefusesWhatTheHostCannotSet) {
    // Each row has one bad value, in turn the rate, the parity and the stop bits, so a refusal can
    // only come from that value.
    const Dcb rows[] = {BuildDcb(12345, NOPARITY, ONESTOPBIT, 0), BuildDcb(19200, 5, ONESTOPBIT, 0),
                        BuildDcb(19200, NOPARITY, 3, 0)};
    for (const Dcb& dcb : rows) {
        termios t{};
        EXPECT_EQ(DcbToTermios(dcb, &t), HostError(EINVAL));
    }
}

TEST(ComDeviceName, MapsToTtySAndHonoursTheOverride) {
    // No ports file of the user's or the system's takes part.
    setenv("XDG_CONFIG_HOME", "/nonexistent/config", 1);
    setenv("XDG_CONFIG_DIRS", "/nonexistent/xdg", 1);
    // A mapping inherited from the caller's environment would replace the defaults expected below,
    // where COM n is ttyS(n-1).
    unsetenv("TRMX_COM1");
    unsetenv("TRMX_COM16");
    EXPECT_EQ(ComDeviceName(1), "/dev/ttyS0");
    EXPECT_EQ(ComDeviceName(16), "/dev/ttyS15");
    setenv("TRMX_COM16", "/dev/ttyUSB0", 1);
    EXPECT_EQ(ComDeviceName(16), "/dev/ttyUSB0");
    EXPECT_EQ(ComDeviceName(1), "/dev/ttyS0");
    setenv("TRMX_COM16", "", 1);  // an empty mapping is no mapping
    EXPECT_EQ(ComDeviceName(16), "/dev/ttyS15");
    unsetenv("TRMX_COM16");
}

TEST(LineErrorFlags, EachCounterSetsItsFlag) {
    struct Row {
        LineErrorCounts after;
        uint32_t flags;
    };
    // The counts start above zero, so a flag has to come from a change: 5 after 5 gives none, and
    // INT32_MIN after 5 counts although it is smaller.
    const LineErrorCounts before{5, 5, 5, 5};
    const Row rows[] = {
        {{5, 5, 5, 5}, 0},
        {{6, 5, 5, 5}, RX_PARITY_ERROR},
        {{5, 7, 5, 5}, RX_FRAME_ERROR},
        {{5, 5, 6, 5}, RX_OVERRUN},
        {{5, 5, 5, 9}, RX_QUEUE_OVERFLOW},
        {{6, 6, 6, 6}, RX_PARITY_ERROR | RX_FRAME_ERROR | RX_OVERRUN | RX_QUEUE_OVERFLOW},
        {{INT32_MIN, 5, 5, 5}, RX_PARITY_ERROR},  // a counter that wrapped still counts
    };
    for (const Row& row : rows) EXPECT_EQ(LineErrorFlags(before, row.after), row.flags);
}

}  // namespace
