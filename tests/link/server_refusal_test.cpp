// A server that cannot serve a new client: its connection ended at once,
// with ser2net's words or none, is refused at open in the server's terms,
// and a good connection keeps every byte the server sent at its start.
#include <gtest/gtest.h>

#include <cerrno>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "link/network_problems.h"
#include "link/server_refusal.h"
#include "link/transport_factory.h"
#include "platform/tick.h"

namespace {

using namespace std::string_literals;

// What an RFC 2217 accepter of ser2net sends first: WILL/DO of its options.
const std::string kTelnetStart = "\xff\xfb\x03\xff\xfd\x03\xff\xfb\x01\xff\xfe\x01\xff\xfd\x00\xff\xfb\x00\xff\xfd,"s;

struct RefusalRow {
    const char* name;
    std::string sent;
    bool inUse;
    std::string told;  // after "tcp://unit:4001: "
    // Known by its words alone, before the close is seen (Winsock under Wine).
    bool byWords = false;
};

TEST(ServerRefusal, WhatTheServerSentBeforeItEndedTheConnectionIsSaidInItsTerms) {
    const RefusalRow rows[] = {
        {"another client", "Port already in use\r\n", true, "in use (the server serves another client)", true},
        {"another client, RFC 2217", kTelnetStart + "Port already in use\r\n", true,
         "in use (the server serves another client)", true},
        {"its device held", "Device open failure: Object was already in use\r\n", true,
         "in use (the server's device is held by another program)", true},
        {"no word", "", true, "in use (the server closed the connection at once)"},
        {"only Telnet", kTelnetStart, true, "in use (the server closed the connection at once)"},
        {"another reason", kTelnetStart + "Device open failure: No such file or directory\r\n", false,
         "refused by the server (\"Device open failure: No such file or directory\")"},
        {"its last line, printable", "hello\r\nbad \x1b[2Jnews\x07\r\n\r\n", false, "refused by the server (\"bad [2Jnews\")"},
        {"a long one", std::string(200, 'x'), false, "refused by the server (\"" + std::string(80, 'x') + "...\")"},
    };
    for (const RefusalRow& row : rows) {
        SCOPED_TRACE(row.name);
        const ServerRefusal refusal = RefusalOf("tcp://unit:4001", row.sent);
        EXPECT_EQ(refusal.inUse, row.inUse);
        EXPECT_EQ(refusal.reason, "tcp://unit:4001: " + row.told);
        EXPECT_EQ(SaysRefusal(row.sent), row.byWords);
    }
}

TEST(ServerRefusal, TheWatchCoversTheConnectsRoundTripWithinBounds) {
    const struct {
        uint32_t connectMs;
        uint32_t watchMs;
    } rows[] = {{0, 100}, {20, 100}, {50, 150}, {150, 450}, {1000, 600}, {4999, 600}};
    for (const auto& row : rows) EXPECT_EQ(RefusalWatchMs(row.connectMs), row.watchMs) << row.connectMs;
}

// A server of the test's own on 127.0.0.1 for one connection: it sends
// `greeting`, then closes at once or keeps the connection until the end.
class OneClientServer {
public:
    OneClientServer(std::string greeting, bool closeAtOnce) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, greeting = std::move(greeting), closeAtOnce] {
            m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (m_client < 0) return;
            if (!greeting.empty()) (void)::send(m_client, greeting.data(), greeting.size(), MSG_NOSIGNAL);
            if (closeAtOnce) {
                ::close(m_client);
                m_client = -1;
            }
        });
    }
    ~OneClientServer() {
        ::shutdown(m_listener, SHUT_RDWR);  // ends an accept still waiting
        if (m_thread.joinable()) m_thread.join();
        if (m_client >= 0) ::close(m_client);
        ::close(m_listener);
    }
    std::string Url() const { return "tcp://127.0.0.1:" + std::to_string(m_port); }
    uint16_t Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_client = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

// The program's clock standing still: the watch of a new connection lasts
// until the server ends it, however late the test's server gets to that.
class StoppedClock final : public platform::TickClock {
public:
    StoppedClock() { m_previous = platform::SetClock(this); }
    ~StoppedClock() override { platform::SetClock(m_previous); }
    uint32_t Now() override { return 0; }
    void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms) override {
        platform::SystemClock().WaitFor(cv, lock, ms);
    }
    void Sleep(uint32_t) override {}

private:
    platform::TickClock* m_previous = nullptr;
};

TEST(ServerRefusal, AConnectionTheServerEndsAtOnceIsRefusedAtOpen) {
    const StoppedClock clock;
    const struct {
        const char* name;
        std::string greeting;
        uint32_t error;
        std::string told;
    } rows[] = {
        {"another client", "Port already in use\r\n", EBUSY, "in use (the server serves another client)"},
        {"no word", "", EBUSY, "in use (the server closed the connection at once)"},
        {"another reason", "Device open failure: No such file or directory\r\n", ECONNRESET,
         "refused by the server (\"Device open failure: No such file or directory\")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const OneClientServer server(row.greeting, true);
        ASSERT_NE(server.Port(), 0);
        const std::unique_ptr<Transport> transport = MakeTcpTransport();
        EXPECT_EQ(transport->Open(server.Url(), Dcb{}), HostError(row.error));
        EXPECT_FALSE(transport->IsOpen());
        EXPECT_EQ(NetworkProblem(server.Url()), server.Url() + ": " + row.told);
    }
}

TEST(ServerRefusal, WhatAServerSendsAtTheStartOfAGoodConnectionIsKeptForTheReader) {
    for (const std::string& greeting : {std::string(), kTelnetStart}) {
        SCOPED_TRACE(::testing::PrintToString(greeting));
        const OneClientServer server(greeting, false);
        ASSERT_NE(server.Port(), 0);
        const std::unique_ptr<Transport> transport = MakeTcpTransport();
        ASSERT_EQ(transport->Open(server.Url(), Dcb{}), kPortOk) << NetworkProblem(server.Url());
        EXPECT_EQ(NetworkProblem(server.Url()), "");
        std::string received(64, '\0');
        uint32_t count = 0;
        EXPECT_EQ(transport->Read(reinterpret_cast<uint8_t*>(received.data()), 64, &count), kPortOk);
        received.resize(count);
        EXPECT_EQ(received, greeting);
        EXPECT_EQ(transport->Close(), kPortOk);
    }
}

}  // namespace
