// The port over whatever transport carries its bytes: the transport a name
// asks for, and a port given its transport (the host's serial device on a
// real pty, and a transport of the test's own held in memory), under which
// the ring, ReadLine, ReadBytes and their time limits work as on any port.
#include "link/transport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/serial_link.h"
#include "link/serial_port.h"
#include "link/transport_factory.h"
#include "platform/debug_output.h"
#include "platform/system_error.h"
#include "support/link_fixture.h"
#include "support/manual_clock.h"
#include "support/pty_peer.h"

namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------- the choice by name

struct NameRow {
    const char* name;
    bool chosen;
    const char* scheme;  // what the name is taken to name a kind of port by ("" for none)
};

TEST(TransportChoice, TheNameOfAPortPicksItsTransportAndAnUnknownSchemeIsRefused) {
    const NameRow rows[] = {
        {"/dev/ttyUSB0", true, ""},
        {"/dev/serial/by-id/usb-FTDI_FT232R_A10K1ABC-if00-port0", true, ""},
        {"\\\\.\\COM3", true, ""},
        {"COM12", true, ""},
        {"usb:0403:6001:A10K1ABC", true, ""},
        {"C://ports/com3", true, ""},  // a Windows drive, not a scheme
        {"/dev/odd://name", true, ""},  // a path that holds the separator
        {"9p://unit", true, ""},        // a scheme starts with a letter
        {"udp://127.0.0.1:4001", false, "udp"},
        {"telnet://lab-7:4002", false, "telnet"},
        {"Serial+Over.IP-2://unit", false, "Serial+Over.IP-2"},
    };
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SchemeOf(row.name), row.scheme);
        const TransportChoice choice = ChooseTransport(row.name);
        EXPECT_EQ(choice.chosen, row.chosen);
        if (row.chosen) {
            EXPECT_EQ(choice.kind, TransportKind::HostSerial);
            EXPECT_EQ(choice.error, kPortOk);
            EXPECT_EQ(choice.refusal, "");
        } else {
            EXPECT_EQ(choice.error, UnknownPortKindError());
            EXPECT_NE(choice.error, kPortOk);
            EXPECT_EQ(choice.refusal, std::string(row.name) + ": unknown kind of port " + row.scheme +
                                          "://; name a serial device (a device path, COMn or usb:...)");
        }
    }
}

// What the debug output was told, while it is installed.
class DebugLines {
public:
    DebugLines() : m_previous(platform::SetDebugSink(&Take)) { Lines().clear(); }
    ~DebugLines() { platform::SetDebugSink(m_previous); }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Take(std::string_view text) { Lines().emplace_back(text); }
    platform::DebugSink m_previous;
};

TEST(TransportChoice, ANameNoTransportServesOpensNothing) {
    QuickCloseClock clock;
    PlainLink link;
    SerialPort port;
    ConfigureForLink(port, "foo://unit", link);
    const DebugLines debug;
    EXPECT_EQ(port.Open(), 0);
    const std::string refusal =
        "foo://unit: unknown kind of port foo://; name a serial device (a device path, COMn or usb:...)";
    EXPECT_EQ(std::count(debug.Lines().begin(), debug.Lines().end(), refusal), 1);  // told to the debug output
    EXPECT_EQ(port.LastError(), HostCode(UnknownPortKindError()));
    EXPECT_EQ(port.ErrorText(), platform::SystemErrorText(HostCode(UnknownPortKindError())));
    EXPECT_FALSE(port.MonitorRunning());
    EXPECT_EQ(port.LargestWrite(), 0u);  // no transport was made
    EXPECT_EQ(port.Close(), 0);          // nothing to close: the host's "bad handle"
    EXPECT_EQ(port.LastError(), HostCode(PortNotOpenError()));
}

// ---------------------------------------------------------------- the host's serial device, given

TEST(GivenTransport, TheHostsSerialDeviceOnARealPtyCarriesTheLinkOperations) {
    QuickCloseClock clock;
    PtyPeer peer;
    PlainLink link;
    SerialPort port(MakeHostSerialTransport());
    ConfigureForLink(port, peer.SlavePath(), link);
    link.AttachPort(&port);
    ASSERT_EQ(port.Open(), 1) << port.ErrorText();

    const std::string request = "?1 IA1\r";
    EXPECT_EQ(link.SendData(reinterpret_cast<const uint8_t*>(request.data()), static_cast<uint32_t>(request.size())),
              1);
    EXPECT_EQ(peer.Receive(request.size()), Bytes(request));
    peer.Send("@1 0 TR-MX8QN-L\r");
    uint8_t buffer[101] = {};
    ASSERT_EQ(link.ReadLine(buffer, 5000), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer), "@1 0 TR-MX8QN-L");
    EXPECT_EQ(port.Close(), 1);
    link.m_port = nullptr;
}

// ---------------------------------------------------------------- a transport in memory

// A transport of the test's own: what the port writes is kept, what the
// far end sends waits in a queue, and the far end can fail the line. Its
// waits are real waits on a condition, as a driver's are.
class MemoryTransport final : public Transport {
public:
    static constexpr uint32_t kLargestWrite = 7;  // so that a payload takes several writes

    // The far end.
    void Send(const std::string& bytes) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_in.insert(m_in.end(), bytes.begin(), bytes.end());
        m_changed.notify_all();
    }
    std::string Written() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_out;
    }
    std::vector<uint32_t> WriteSizes() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_writes;
    }
    // Every call of the monitor fails with `error` from now on.
    void Fail(PortError error) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_failure = error;
        m_changed.notify_all();
    }
    std::string OpenedAs() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_device;
    }

    PortError Open(const std::string& device, const Dcb&) override {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_open) return HostError(kBusy);
        m_open = true;
        m_device = device;
        return kPortOk;
    }
    bool IsOpen() const override { return m_open.load(); }
    PortError Close() override {
        if (!m_open) return PortNotOpenError();
        m_open = false;
        return kPortOk;
    }
    PortError ReadStatus(PortStatus* status) override {
        std::lock_guard<std::mutex> hold(m_lock);
        *status = PortStatus{static_cast<uint32_t>(m_in.size()), 0};
        return m_failure;
    }
    PortError WaitForEvent(uint32_t ms, PortWait* outcome) override {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait_for(hold, std::chrono::milliseconds(ms),
                           [&] { return m_woken || !m_in.empty() || m_failure != kPortOk; });
        *outcome = std::exchange(m_woken, false) ? PortWait::Woken
                                                 : (m_in.empty() ? PortWait::TimedOut : PortWait::Event);
        return m_failure;
    }
    PortError WaitForWake(uint32_t ms, bool* woken) override {
        std::unique_lock<std::mutex> hold(m_lock);
        *woken = m_changed.wait_for(hold, std::chrono::milliseconds(ms), [&] { return m_woken; });
        m_woken = false;
        return kPortOk;
    }
    void EndWaits() override {}
    PortError Wake() override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_woken = true;
        m_changed.notify_all();
        return kPortOk;
    }
    PortError Read(uint8_t* buffer, uint32_t length, uint32_t* count) override {
        std::lock_guard<std::mutex> hold(m_lock);
        *count = static_cast<uint32_t>(std::min<size_t>(length, m_in.size()));
        std::copy_n(m_in.begin(), *count, buffer);
        m_in.erase(m_in.begin(), m_in.begin() + *count);
        return kPortOk;
    }
    uint32_t ReceiveCount() override {
        std::lock_guard<std::mutex> hold(m_lock);
        return static_cast<uint32_t>(m_in.size());
    }
    uint32_t LargestWrite() const override { return kLargestWrite; }
    PortError Write(const uint8_t* buffer, uint32_t length, uint32_t* count, const WhileWaiting&, int,
                    bool* gaveUp) override {
        std::lock_guard<std::mutex> hold(m_lock);
        *count = std::min(length, kLargestWrite);
        *gaveUp = false;
        m_out.append(reinterpret_cast<const char*>(buffer), *count);
        m_writes.push_back(*count);
        return kPortOk;
    }
    PortError WaitWritable(const WhileWaiting&, int, bool* gaveUp) override {
        *gaveUp = false;
        return kPortOk;
    }
    PortError OutputQueued(uint32_t* queued) override {
        *queued = 0;
        return kPortOk;
    }
    PortError DrainOutput() override { return kPortOk; }
    bool IsPseudoTerminal() const override { return true; }
    PortError DiscardInput() override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_in.clear();
        return kPortOk;
    }

private:
    static constexpr uint32_t kBusy = 16;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<uint8_t> m_in;
    std::string m_out;
    std::vector<uint32_t> m_writes;
    std::string m_device;
    PortError m_failure = kPortOk;
    bool m_woken = false;
    std::atomic<bool> m_open{false};
};

// A link on a port over a MemoryTransport, open under a name that no
// transport of the host serves: the port uses the transport it was given.
struct LinkInMemory {
    LinkInMemory() {
        auto owned = std::make_unique<MemoryTransport>();
        unit = owned.get();
        port = std::make_unique<SerialPort>(std::move(owned));
        ConfigureForLink(*port, kName, link);
        link.AttachPort(port.get());
        EXPECT_EQ(port->Open(), 1) << port->ErrorText();
    }
    ~LinkInMemory() {
        port->Close();
        link.m_port = nullptr;
    }
    // The unit sends `bytes`; returns once all of them are in the ring.
    void Arrive(const std::string& bytes) {
        const uint32_t before = link.UnreadBytes();
        unit->Send(bytes);
        ASSERT_TRUE(Eventually([&] { return link.UnreadBytes() == before + bytes.size(); }));
    }
    static constexpr const char* kName = "mem://unit";
    PlainLink link;
    MemoryTransport* unit = nullptr;
    std::unique_ptr<SerialPort> port;
};

std::string AllByteValues() {
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<char>(i);
    return all;
}

std::string Text(const uint8_t* buffer) { return reinterpret_cast<const char*>(buffer); }

TEST(GivenTransport, EveryByteValueTravelsBothWaysThroughTheRingUnchanged) {
    QuickCloseClock clock;
    LinkInMemory memory;
    EXPECT_EQ(memory.unit->OpenedAs(), LinkInMemory::kName);

    const std::string all = AllByteValues();
    EXPECT_EQ(memory.link.SendData(reinterpret_cast<const uint8_t*>(all.data()), 256), 1);
    EXPECT_EQ(memory.unit->Written(), all);
    // In writes of the transport's size: 36 of 7 bytes and the 4 left.
    std::vector<uint32_t> sizes(36, MemoryTransport::kLargestWrite);
    sizes.push_back(4);
    EXPECT_EQ(memory.unit->WriteSizes(), sizes);

    memory.unit->Send(all + "@1 0 OK\r");
    uint8_t payload[256] = {};
    ASSERT_EQ(memory.link.ReadBytes(payload, 256, 5000), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload), 256), all);
    uint8_t line[101] = {};
    ASSERT_EQ(memory.link.ReadLine(line, 5000), 0);
    EXPECT_EQ(Text(line), "@1 0 OK");
}

TEST(GivenTransport, AFullRingHoldsTheRestInTheTransportUntilThereIsRoom) {
    QuickCloseClock clock;
    LinkInMemory memory;
    std::string many;
    for (size_t i = 0; i < SerialLink::kRingSize + 4000; ++i) many += static_cast<char>(i * 7 + (i >> 8));
    memory.unit->Send(many);
    ASSERT_TRUE(Eventually([&] { return memory.link.UnreadBytes() == SerialLink::kRingSize - 1; }));
    EXPECT_GT(memory.unit->ReceiveCount(), 0u);  // held back in the transport, not lost
    std::vector<uint8_t> got(many.size());
    ASSERT_EQ(memory.link.ReadBytes(got.data(), static_cast<uint32_t>(got.size()), 5000), 0);
    EXPECT_EQ(std::string(got.begin(), got.end()), many);
}

class GivenTransportTimeLimits : public ::testing::Test {
protected:
    GivenTransportTimeLimits() : clock(kNearWrap) { clock.Install(); }
    // The tick counter wraps through 0 during every wait below.
    static constexpr uint32_t kNearWrap = 0xFFFFF000u;
    ManualClock clock;
    LinkInMemory memory;
};

TEST_F(GivenTransportTimeLimits, NothingReceivedTimesOutJustAfterTheLimit) {
    uint8_t buffer[101] = {};
    const uint32_t start = clock.Now();
    EXPECT_EQ(memory.link.ReadLine(buffer, 10000), -2);
    EXPECT_EQ(clock.Now() - start, 10001u);
}

TEST_F(GivenTransportTimeLimits, AReplyThatComesExactlyAtTheLimitIsStillTaken) {
    const uint32_t start = clock.Now();
    clock.SetLongestStep(2500);  // polls at 0, 2500, ... 10000, then 10001
    clock.OnWait([&](uint32_t now) {
        if (now - start == 10000) memory.Arrive("OK\r");
    });
    uint8_t buffer[101] = {};
    EXPECT_EQ(memory.link.ReadLine(buffer, 10000), 0);
    EXPECT_EQ(Text(buffer), "OK");
}

TEST_F(GivenTransportTimeLimits, ALineThatFailsEndsAWaitingReadAtOnceAndIsNamed) {
    const PortError failure = HostError(5);
    const uint32_t start = clock.Now();
    clock.SetLongestStep(100);
    clock.OnWait([&](uint32_t now) {
        if (now - start != 100) return;
        memory.unit->Fail(failure);
        ASSERT_TRUE(Eventually([&] { return memory.port->LineGone(); }));
    });
    uint8_t buffer[101] = {};
    EXPECT_EQ(memory.link.ReadLine(buffer, 512000), -2);
    EXPECT_EQ(clock.Now() - start, 100u);  // at the next poll, not at its limit
    EXPECT_EQ(memory.link.LineFailure(),
              std::string(LinkInMemory::kName) + ": " + platform::SystemErrorText(HostCode(failure)));
}

}  // namespace
