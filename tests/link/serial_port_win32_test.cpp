// The Win32 port's own behaviour on a real tty under Wine: what the
// Windows driver says when the port is missing or not open, and every byte
// value through the overlapped read and write. (The POSIX port's are in
// serial_port_test.cpp.) That a port held by one program refuses another is
// the Windows driver's to enforce; Wine does not, so it is not tested here.
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

#include "link/serial_port.h"
#include "support/link_fixture.h"
#include "support/port_recorder.h"
#include "support/pty_peer.h"

namespace {

// Win32 error codes (winerror.h), named here so that the test needs no <windows.h>.
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kInvalidHandle = 6;

class Win32Port : public ::testing::Test {
protected:
    QuickCloseClock clock;
    PtyPeer peer;
    Recorder recorder;
    SerialPort port;
};

TEST_F(Win32Port, AllByteValuesTravelBothWaysUnchanged) {
    Configure(port, peer.SlavePath(), recorder);
    ASSERT_EQ(port.Open(), 1) << port.ErrorText();
    std::vector<uint8_t> all(256);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i);

    ASSERT_EQ(port.Write(all.data(), 256), 1);
    EXPECT_EQ(peer.Receive(256), all);

    peer.Send(all);
    ASSERT_TRUE(Eventually([&] { return recorder.ByteCount() >= 256; }));
    {
        std::lock_guard<std::mutex> hold(recorder.lock);
        EXPECT_EQ(recorder.bytes, all);
        for (uint32_t f : recorder.flags) EXPECT_EQ(f, 0u);  // no line errors, no failed event wait
    }
    EXPECT_EQ(port.Close(), 1);
    EXPECT_FALSE(port.MonitorRunning());
}

TEST_F(Win32Port, AMissingPortFailsWithTheSystemsErrorAndItsText) {
    Configure(port, "\\\\.\\COM250", recorder);
    EXPECT_EQ(port.Open(), 0);
    EXPECT_EQ(port.LastError(), kFileNotFound);
    EXPECT_FALSE(port.ErrorText().empty());
    EXPECT_FALSE(port.MonitorRunning());
}

TEST_F(Win32Port, HangUpMarksTheLineGoneWithTheFailureThatShowedIt) {
    Configure(port, peer.SlavePath(), recorder);
    ASSERT_EQ(port.Open(), 1) << port.ErrorText();
    EXPECT_FALSE(port.LineGone());
    peer.HangUp();
    ASSERT_TRUE(Eventually([&] { return port.LineGone(); }));
    EXPECT_NE(port.LineGoneError(), 0u);
    EXPECT_FALSE(port.LineGoneText().empty());
    ASSERT_TRUE(Eventually([&] { return recorder.FailureCount() >= 1; }));
    {
        std::lock_guard<std::mutex> hold(recorder.lock);
        EXPECT_EQ(recorder.failuresBeforeLineGone, 0u);  // the mark comes before the owner hears of it
    }
    const uint32_t error = port.LineGoneError();
    EXPECT_EQ(port.Close(), 1);
    EXPECT_TRUE(port.LineGone());  // kept for the owner after Close
    EXPECT_EQ(port.LineGoneError(), error);
}

TEST_F(Win32Port, ClosingALiveLineIsNoFailure) {
    // Close clears the event mask, which ends the monitor's pending wait as
    // aborted: that is the port stopping, not the line going.
    Configure(port, peer.SlavePath(), recorder);
    ASSERT_EQ(port.Open(), 1) << port.ErrorText();
    EXPECT_EQ(port.Close(), 1);
    EXPECT_FALSE(port.LineGone());
    EXPECT_EQ(recorder.FailureCount(), 0u);
}

TEST_F(Win32Port, CloseWithoutOpenFails) {
    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(port.LastError(), kInvalidHandle);
}

}  // namespace
