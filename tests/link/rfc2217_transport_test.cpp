// A port named rfc2217://HOST:PORT: Telnet with line control over a real
// TCP connection, against a server played by the test on 127.0.0.1 (the
// bytes on the wire both ways), and through Debian's ser2net in front of
// the simulated unit.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/network_problems.h"
#include "link/port_notes.h"
#include "link/serial_link.h"
#include "link/serial_port.h"
#include "link/telnet_codec.h"
#include "link/transport_factory.h"
#include "platform/tick.h"
#include "ser2net_process.h"
#include "support/manual_clock.h"
#include "sim_process.h"
#include "support/link_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace telnet;
using namespace std::chrono_literals;

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
Bytes Verb(uint8_t verb, uint8_t option) { return {kIac, verb, option}; }
Bytes Request(uint8_t command, const Bytes& value) { return Join({{kIac, kSb, kComPort, command}, value, {kIac, kSe}}); }
Bytes Reply(uint8_t command, const Bytes& value) { return Request(static_cast<uint8_t>(kServerReply + command), value); }

// The server's end of one connection on 127.0.0.1, played by the test.
class TelnetPeer {
public:
    TelnetPeer() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listener, 1) == 0 &&
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~TelnetPeer() {
        if (m_connection >= 0) ::close(m_connection);
        ::close(m_listener);
    }
    std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(m_port); }
    bool Accept() {
        pollfd in = {m_listener, POLLIN, 0};
        if (::poll(&in, 1, 5000) != 1) return false;
        m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_connection >= 0;
    }
    void Send(const Bytes& bytes) const {
        ASSERT_EQ(::send(m_connection, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // What comes until it ends with `tail` (or 5 s pass).
    Bytes ReadUntil(const Bytes& tail) const {
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (got.size() >= tail.size() && std::equal(tail.begin(), tail.end(), got.end() - static_cast<long>(tail.size()))) {
                break;
            }
            pollfd in = {m_connection, POLLIN, 0};
            if (::poll(&in, 1, 50) != 1) continue;
            uint8_t byte = 0;
            if (::recv(m_connection, &byte, 1, 0) != 1) break;
            got.push_back(byte);
        }
        return got;
    }
    int Connection() const { return m_connection; }

private:
    int m_listener = -1;
    int m_connection = -1;
    uint16_t m_port = 0;
};

// The port notes told while the object lives.
class NotesTold {
public:
    NotesTold() : m_sink([this](std::string_view text) { m_notes.emplace_back(text); }) {}
    const std::vector<std::string>& Notes() const { return m_notes; }

private:
    std::vector<std::string> m_notes;
    ScopedPortNoteSink m_sink;
};

const Dcb kLine = BuildDcb(19200, NOPARITY, ONESTOPBIT, 0);

std::unique_ptr<Transport> MakeFor(const std::string& url) {
    const TransportChoice choice = ChooseTransport(url);
    EXPECT_TRUE(choice.chosen) << choice.refusal;
    EXPECT_EQ(choice.kind, TransportKind::Rfc2217);
    return MakeTransport(choice.kind);
}

// The server agrees to the option and answers every request.
void AgreeAndAnswerAll(const TelnetPeer& peer) {
    peer.ReadUntil(Verb(kWill, kComPort));
    // A line byte that comes before the settings are made is not the port's.
    peer.Send(Join({Verb(kDo, kBinary), Verb(kWill, kBinary), Verb(kDo, kComPort), {'!'}}));
    peer.ReadUntil(Request(kSetBaudRate, {0, 0, 0, 0}));
    peer.Send(Join({Reply(kSetBaudRate, {0, 0, 0x4B, 0}), Reply(kSetDataSize, {8}), Reply(kSetParity, {1}),
                    Reply(kSetStopSize, {1}), Reply(kSetControl, {kNoFlowControl}), Reply(kSetControl, {kDtrOn}),
                    Reply(kSetControl, {kRtsOn}), Reply(kPurgeData, {kPurgeBoth}), Reply(kSetBaudRate, {0, 0, 0x4B, 0})}));
}

// Opens `transport` on `peer`, which agrees to the option and answers every request.
::testing::AssertionResult OpenAgreed(TelnetPeer& peer, Transport& transport) {
    auto opened = std::async(std::launch::async, [&] { return transport.Open(peer.Url(), kLine); });
    if (!peer.Accept()) return ::testing::AssertionFailure() << "the port did not connect";
    AgreeAndAnswerAll(peer);
    const PortError error = opened.get();
    if (error != kPortOk) return ::testing::AssertionFailure() << "open: " << HostCode(error);
    return ::testing::AssertionSuccess();
}

// The line's bytes the port has, waited for up to 5 s until `wanted` have come.
Bytes LineBytes(Transport& transport, size_t wanted) {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (got.size() < wanted && std::chrono::steady_clock::now() < deadline) {
        PortWait outcome = PortWait::TimedOut;
        if (transport.WaitForEvent(100, &outcome) != kPortOk) break;
        uint8_t buffer[64];
        uint32_t count = 0;
        if (transport.Read(buffer, sizeof buffer, &count) != kPortOk) break;
        got.insert(got.end(), buffer, buffer + count);
    }
    return got;
}

TEST(Rfc2217Port, ThePortSeesOnlyTheLinesBytesAndTheServerSeesEachFfDoubled) {
    QuickCloseClock clock;
    const NotesTold notes;
    TelnetPeer peer;
    const std::unique_ptr<Transport> transport = MakeFor(peer.Url());
    ASSERT_TRUE(OpenAgreed(peer, *transport));
    EXPECT_EQ(notes.Notes(), std::vector<std::string>{});  // every request answered: nothing to tell

    // A doubled 0xFF, and an offer of the server's in the middle of the line's bytes.
    peer.Send(Join({{'a', kIac, kIac}, Verb(kWill, kSuppressGoAhead), {'b'}}));
    EXPECT_EQ(LineBytes(*transport, 3), (Bytes{'a', 0xFF, 'b'}));
    EXPECT_EQ(peer.ReadUntil(Verb(kDo, kSuppressGoAhead)), Verb(kDo, kSuppressGoAhead));

    // Only negotiation while the port waits: answered, but no event; the
    // wait goes on until it is woken.
    auto waited = std::async(std::launch::async, [&] {
        PortWait outcome = PortWait::TimedOut;
        const PortError error = transport->WaitForEvent(10000, &outcome);
        return error == kPortOk ? outcome : PortWait::TimedOut;
    });
    std::this_thread::sleep_for(50ms);  // most likely inside the wait by now; either way it must not end
    peer.Send(Join({Reply(kNotifyModemState, {0x30}), {kIac, 241}, Verb(kWill, kEcho)}));
    EXPECT_EQ(peer.ReadUntil(Verb(kDont, kEcho)), Verb(kDont, kEcho));
    EXPECT_EQ(transport->Wake(), kPortOk);
    EXPECT_EQ(waited.get(), PortWait::Woken);
    PortWait outcome = PortWait::Event;
    PortStatus status;
    ASSERT_EQ(transport->ReadStatus(&status), kPortOk);
    EXPECT_EQ(status.waiting, 0u);
    EXPECT_EQ(status.errorFlags, 0u);

    // The server's line state is the port's error word.
    peer.Send(Reply(kNotifyLineState, {kLineOverrun | kLineFraming}));
    ASSERT_EQ(transport->WaitForEvent(5000, &outcome), kPortOk);
    EXPECT_EQ(outcome, PortWait::Event);
    ASSERT_EQ(transport->ReadStatus(&status), kPortOk);
    EXPECT_EQ(status.waiting, 0u);
    EXPECT_EQ(status.errorFlags, uint32_t{RX_OVERRUN | RX_FRAME_ERROR});

    // Out: each 0xFF doubled, the count in the line's bytes.
    const Bytes line = {0xFF, 'x', 0xFF};
    uint32_t count = 0;
    bool gaveUp = false;
    ASSERT_EQ(transport->Write(line.data(), 3, &count, {}, 0, &gaveUp), kPortOk);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(peer.ReadUntil({kIac, kIac, 'x', kIac, kIac}), (Bytes{kIac, kIac, 'x', kIac, kIac}));

    // Discarding the input purges the server's too.
    EXPECT_EQ(transport->DiscardInput(), kPortOk);
    EXPECT_EQ(peer.ReadUntil(Request(kPurgeData, {kPurgeReceive})), Request(kPurgeData, {kPurgeReceive}));
    EXPECT_EQ(transport->Close(), kPortOk);
}

TEST(Rfc2217Port, AServerThatTakesNoLineSettingsIsToldOnceAndThePortWorks) {
    const struct {
        const char* what;
        Bytes server;  // sent once the offers have come
    } rows[] = {
        {"refuses the option", Verb(kDont, kComPort)},
        {"says nothing", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const RushingClock clock;
        const NotesTold notes;
        TelnetPeer peer;
        const std::unique_ptr<Transport> transport = MakeFor(peer.Url());
        auto opened = std::async(std::launch::async, [&] { return transport->Open(peer.Url(), kLine); });
        ASSERT_TRUE(peer.Accept());
        peer.ReadUntil(Verb(kWill, kComPort));
        if (!row.server.empty()) peer.Send(row.server);
        ASSERT_EQ(opened.get(), kPortOk);
        EXPECT_EQ(notes.Notes(), std::vector<std::string>{peer.Url() +
                                                          ": the server takes no line settings (it did not agree to "
                                                          "the COM port option); the line stays as the server has set it"});
        // No request of line control is sent to it, not even a purge.
        EXPECT_EQ(transport->DiscardInput(), kPortOk);
        const Bytes line = {'o', 'k'};
        uint32_t count = 0;
        bool gaveUp = false;
        ASSERT_EQ(transport->Write(line.data(), 2, &count, {}, 0, &gaveUp), kPortOk);
        EXPECT_EQ(peer.ReadUntil(line), line);
        EXPECT_EQ(transport->Close(), kPortOk);
    }
}

TEST(Rfc2217Port, AServerThatClosesWhileTheLineIsSetIsToldInItsOwnWords) {
    QuickCloseClock clock;
    TelnetPeer peer;
    const std::unique_ptr<Transport> transport = MakeFor(peer.Url());
    auto opened = std::async(std::launch::async, [&] { return transport->Open(peer.Url(), kLine); });
    ASSERT_TRUE(peer.Accept());
    peer.ReadUntil(Verb(kWill, kComPort));
    // As ser2net turns away a second client: its greeting, a line of text, the end.
    peer.Send(Join({Verb(kDo, kComPort), {'P', 'o', 'r', 't', ' ', 'b', 'u', 's', 'y', '\r', '\n'}}));
    peer.ReadUntil(Request(kSetBaudRate, {0, 0, 0, 0}));  // all read: the close is a clean one
    ::shutdown(peer.Connection(), SHUT_WR);
    EXPECT_NE(opened.get(), kPortOk);
    EXPECT_FALSE(transport->IsOpen());
    EXPECT_EQ(NetworkProblem(peer.Url()), peer.Url() + ": the server closed the connection: Port busy");
}

// The line's bytes as the server takes them: each IAC IAC one 0xFF.
Bytes Undoubled(const Bytes& wire, bool* wellFormed) {
    Bytes line;
    *wellFormed = true;
    for (size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] == kIac) {
            if (i + 1 >= wire.size() || wire[i + 1] != kIac) *wellFormed = false;
            ++i;
        }
        line.push_back(wire[i] == kIac ? 0xFF : wire[i]);
    }
    return line;
}

TEST(Rfc2217Port, ALongWriteThroughAFullConnectionArrivesWhole) {
    QuickCloseClock clock;
    const NotesTold notes;
    TelnetPeer peer;
    const std::unique_ptr<Transport> transport = MakeFor(peer.Url());
    ASSERT_TRUE(OpenAgreed(peer, *transport));
    // Far more than the connection's buffers hold, many bytes 0xFF.
    Bytes line(6 << 20);
    for (size_t i = 0; i < line.size(); ++i) line[i] = (i % 3 == 0 || i % 7 == 0) ? 0xFF : static_cast<uint8_t>(i);
    auto received = std::async(std::launch::async, [&] {
        Bytes wire;
        uint8_t buffer[3001];  // an odd size, read slowly at first
        for (int reads = 0;; ++reads) {
            const ssize_t n = ::recv(peer.Connection(), buffer, sizeof buffer, 0);
            if (n <= 0) break;
            wire.insert(wire.end(), buffer, buffer + n);
            if (reads < 200) std::this_thread::sleep_for(1ms);
        }
        return wire;
    });
    size_t done = 0;
    int parts = 0;
    while (done < line.size()) {
        uint32_t count = 0;
        bool gaveUp = false;
        const auto left = static_cast<uint32_t>(line.size() - done);
        ASSERT_EQ(transport->Write(line.data() + done, left, &count, {}, 0, &gaveUp), kPortOk);
        done += count;
        ++parts;
        if (count < left) {
            ASSERT_EQ(transport->WaitWritable({}, 0, &gaveUp), kPortOk);
        }
    }
    EXPECT_GT(parts, 2);
    ASSERT_EQ(transport->Close(), kPortOk);
    bool wellFormed = false;
    const Bytes wire = received.get();
    EXPECT_EQ(Undoubled(wire, &wellFormed) == line, true) << "wire " << wire.size() << " bytes";
    EXPECT_TRUE(wellFormed);
}

// A connection that takes at most `stride` bytes a write and keeps them;
// nothing comes from it.
class StingyConnection final : public Transport {
public:
    explicit StingyConnection(uint32_t stride, Bytes* wire) : m_stride(stride), m_wire(wire) {}
    PortError Open(const std::string&, const Dcb&) override {
        m_open = true;
        return kPortOk;
    }
    bool IsOpen() const override { return m_open; }
    PortError Close() override {
        m_open = false;
        return kPortOk;
    }
    PortError ReadStatus(PortStatus* status) override {
        *status = {};
        return kPortOk;
    }
    PortError WaitForEvent(uint32_t, PortWait* outcome) override {
        *outcome = PortWait::TimedOut;
        return kPortOk;
    }
    PortError WaitForWake(uint32_t, bool* woken) override {
        *woken = false;
        return kPortOk;
    }
    void EndWaits() override {}
    PortError Wake() override { return kPortOk; }
    PortError Read(uint8_t*, uint32_t, uint32_t* count) override {
        *count = 0;
        return kPortOk;
    }
    uint32_t ReceiveCount() override { return 0; }
    uint32_t LargestWrite() const override { return UINT32_MAX; }
    PortError Write(const uint8_t* buffer, uint32_t length, uint32_t* count, const WhileWaiting&, int,
                    bool* gaveUp) override {
        *gaveUp = false;
        *count = std::min(length, m_stride);
        m_wire->insert(m_wire->end(), buffer, buffer + *count);
        return kPortOk;
    }
    PortError WaitWritable(const WhileWaiting&, int, bool*) override { return kPortOk; }
    PortError OutputQueued(uint32_t* queued) override {
        *queued = 0;
        return kPortOk;
    }
    PortError DrainOutput() override { return kPortOk; }
    bool IsPseudoTerminal() const override { return false; }
    PortError DiscardInput() override { return kPortOk; }

private:
    uint32_t m_stride;
    Bytes* m_wire;
    bool m_open = false;
};

// The line's bytes whole on `wire`: a 0xFF counts once both its halves are there.
size_t WholeLineBytes(const Bytes& wire) {
    size_t whole = 0;
    for (size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] == kIac && ++i == wire.size()) break;
        ++whole;
    }
    return whole;
}

TEST(Rfc2217Port, AWriteTakenInPartsCountsOnlyTheBytesThatWentWhole) {
    const RushingClock clock;  // the connection never answers the offers
    const NotesTold notes;
    const Bytes line = {0xFF, 0xFF, 'a', 0xFF, 'b', 'c', 0xFF};
    Bytes escaped;
    AppendEscaped(line.data(), line.size(), &escaped);
    for (const uint32_t stride : {1u, 2u, 3u, 4u, 5u, 7u}) {
        SCOPED_TRACE(stride);
        Bytes wire;
        const std::unique_ptr<Transport> transport =
            MakeRfc2217Transport(std::make_unique<StingyConnection>(stride, &wire));
        ASSERT_EQ(transport->Open("rfc2217://127.0.0.1:1", kLine), kPortOk);
        wire.clear();  // the offers
        size_t done = 0;
        for (int calls = 0; done < line.size() && calls < 100; ++calls) {
            uint32_t count = 0;
            bool gaveUp = false;
            ASSERT_EQ(transport->Write(line.data() + done, static_cast<uint32_t>(line.size() - done), &count, {}, 0,
                                       &gaveUp),
                      kPortOk);
            done += count;
            // What the caller counts as taken has gone whole, never more;
            // a half still to go is output queued.
            EXPECT_EQ(done, WholeLineBytes(wire));
            uint32_t queued = 0;
            ASSERT_EQ(transport->OutputQueued(&queued), kPortOk);
            Bytes rest;
            AppendEscaped(line.data() + done, line.size() - done, &rest);
            EXPECT_EQ(queued, wire.size() + rest.size() - escaped.size());  // 1 when the wire has half of rest's first
        }
        EXPECT_EQ(done, line.size());
        EXPECT_EQ(wire, escaped);
    }
}

// ---------------------------------------------------------------- through ser2net

std::string Command(SerialLink& link, const std::string& line) {
    link.ClearReceiveRing();
    const std::string sent = line + "\r";
    if (link.SendData(reinterpret_cast<const uint8_t*>(sent.data()), static_cast<uint32_t>(sent.size())) != 1) {
        return "(not sent)";
    }
    uint8_t reply[101] = {};
    if (link.ReadLine(reply, 3000) != 0) return "(no reply)";
    return reinterpret_cast<const char*>(reply);
}

TEST(Rfc2217Port, TheUnitBehindSer2netAnswersAndWhatTheServerDoesNotSetIsToldOnce) {
    QuickCloseClock clock;
    const NotesTold notes;
    const std::string flash = TempFlashPath();
    SimProcess sim({"--flash", flash});
    ASSERT_FALSE(sim.Path().empty()) << sim.ErrorOutput();
    const Ser2netProcess server(sim.Path(), Ser2netAccepter::Rfc2217);
    ASSERT_NE(server.Port(), 0) << "ser2net did not listen";
    ASSERT_EQ(server.Url().rfind("rfc2217://", 0), 0u);
    PlainLink link;
    SerialPort port;
    ConfigureForLink(port, server.Url(), link);
    link.m_port = &port;
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        ASSERT_EQ(port.Open(), 1) << port.ErrorText();
        EXPECT_EQ(Command(link, "?1 IA1"), "@1 0 TR-MX8QN-L");
        // A second client is turned away; the first goes on.
        PlainLink otherLink;
        SerialPort other;
        ConfigureForLink(other, server.Url(), otherLink);
        EXPECT_EQ(other.Open(), 0);
        EXPECT_EQ(Command(link, "?1 IA1"), "@1 0 TR-MX8QN-L");
        EXPECT_EQ(port.Close(), 1);
    }
    // ser2net on a pty takes the speed and the framing, not the modem lines.
    EXPECT_EQ(notes.Notes(), std::vector<std::string>{server.Url() +
                                                      ": the server did not answer the request for DTR on, RTS on; "
                                                      "going on without"});
    link.m_port = nullptr;
    std::remove(flash.c_str());
}

}  // namespace
