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
#include "support/pty_peer.h"

namespace {

// Win32 error codes (winerror.h), named here so that the test needs no <windows.h>.
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kInvalidHandle = 6;

struct Recorder {
    SerialPort* port = nullptr;
    std::mutex lock;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> flags;

    static void Callback(void* user, uint32_t waiting, uint32_t flags) {
        auto* self = static_cast<Recorder*>(user);
        for (uint32_t i = 0; i < waiting; ++i) {
            uint8_t byte = 0;
            uint32_t got = 0;
            if (self->port->ReadByte(&byte, &got) == 1 && got == 1) {
                std::lock_guard<std::mutex> hold(self->lock);
                self->bytes.push_back(byte);
            }
        }
        std::lock_guard<std::mutex> hold(self->lock);
        self->flags.push_back(flags);
    }
    size_t ByteCount() {
        std::lock_guard<std::mutex> hold(lock);
        return bytes.size();
    }
};

void Configure(SerialPort& port, const std::string& device, Recorder& recorder) {
    port.m_devicePath = device;
    port.m_baudRate = 19200;
    port.m_callback = &Recorder::Callback;
    port.m_userData = &recorder;
    recorder.port = &port;
}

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

TEST_F(Win32Port, CloseWithoutOpenFails) {
    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(port.LastError(), kInvalidHandle);
}

}  // namespace
