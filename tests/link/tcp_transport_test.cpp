// A port named tcp://HOST:PORT: its name read (and refused in words when it
// is not of that form), a raw connection through Debian's ser2net to the
// simulated unit, and a connect that fails, is given up after its limit or
// ends when the peer closes.
//
// The same tests run in the Windows build under Wine, through Winsock, but
// for those that need ser2net ended or started again, or a network of their
// own: there the simulated unit and ser2net, Linux programs, are started by
// the Windows stage (scripts/test-windows), which names the port in
// TRMX_SER2NET_URL.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
#include <fstream>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ser2net_process.h"
#include "sim_process.h"
#endif

#include "link/line_observer.h"
#include "link/net_address.h"
#include "link/port_link.h"
#include "link/serial_link.h"
#include "link/serial_port.h"
#include "link/transport_factory.h"
#include "platform/debug_output.h"
#include "platform/tick.h"
#include "support/link_fixture.h"
#include "support/manual_clock.h"

#if defined(_WIN32)
// After the tool's headers: its names of the line's settings are macros of windows.h.
#include <winsock2.h>
#endif

namespace {

using namespace std::chrono_literals;

#if defined(_WIN32)
constexpr uint32_t kConnectionRefused = WSAECONNREFUSED;

// The simulated unit behind ser2net, both started by the Windows stage.
class UnitBehindSer2net {
public:
    UnitBehindSer2net() {
        if (const char* url = std::getenv("TRMX_SER2NET_URL"); url != nullptr) m_url = url;
    }
    // Empty when there is none.
    const std::string& Url() const { return m_url; }
    std::string Problem() const { return "TRMX_SER2NET_URL (set by scripts/test-windows) names no port"; }

private:
    std::string m_url;
};

// A TCP port of 127.0.0.1 that nobody listens on at the time of the call
// (the system's choice for port 0), 0 when none could be had.
uint16_t FreeLoopbackPort() {
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    uint16_t port = 0;
    if (s != INVALID_SOCKET && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ::ntohs(address.sin_port);
    }
    if (s != INVALID_SOCKET) ::closesocket(s);
    ::WSACleanup();
    return port;
}
#else
constexpr uint32_t kConnectionRefused = ECONNREFUSED;

// The simulated unit behind Debian's ser2net, both started here.
class UnitBehindSer2net {
public:
    UnitBehindSer2net() : m_flash(TempFlashPath()), m_sim({"--flash", m_flash}) {
        if (m_sim.Path().empty()) return;
        m_server = std::make_unique<Ser2netProcess>(m_sim.Path());
        if (m_server->Port() != 0) m_url = m_server->Url();
    }
    ~UnitBehindSer2net() {
        m_server.reset();
        m_sim.Stop();  // before its flash file goes
        std::remove(m_flash.c_str());
    }
    UnitBehindSer2net(const UnitBehindSer2net&) = delete;
    UnitBehindSer2net& operator=(const UnitBehindSer2net&) = delete;
    // Empty when ser2net did not listen.
    const std::string& Url() const { return m_url; }
    std::string Problem() { return m_sim.Path().empty() ? m_sim.ErrorOutput() : "ser2net did not listen"; }

private:
    std::string m_flash;
    SimProcess m_sim;
    std::unique_ptr<Ser2netProcess> m_server;
    std::string m_url;
};
#endif

// ---------------------------------------------------------------- the name

struct GoodName {
    const char* name;
    const char* host;
    uint16_t port;
};

struct BadName {
    const char* name;
    const char* reason;
};

TEST(TcpPortName, AHostAndPortAreTakenFromEveryFormOfTheName) {
    const GoodName rows[] = {
        {"tcp://127.0.0.1:4001", "127.0.0.1", 4001},
        {"tcp://lab-7.example.org:65535", "lab-7.example.org", 65535},
        {"tcp://unit_3:1", "unit_3", 1},
        {"tcp://[::1]:4002", "::1", 4002},
        {"tcp://[2001:db8::7]:02001", "2001:db8::7", 2001},
    };
    for (const GoodName& row : rows) {
        SCOPED_TRACE(row.name);
        const NetAddress address = ParseNetAddress(row.name, "tcp");
        EXPECT_TRUE(address.valid);
        EXPECT_EQ(address.host, row.host);
        EXPECT_EQ(address.port, row.port);
        EXPECT_EQ(address.problem, "");
        const TransportChoice choice = ChooseTransport(row.name);
        EXPECT_TRUE(choice.chosen);
        EXPECT_EQ(choice.kind, TransportKind::Tcp);
        EXPECT_EQ(choice.refusal, "");
    }
}

TEST(TcpPortName, ANameNotOfTheFormHostPortIsRefusedWithItsReason) {
    const BadName rows[] = {
        {"tcp://", "no host"},
        {"tcp://:4001", "no host"},
        {"tcp://127.0.0.1", "no port"},
        {"tcp://[::1]", "no port"},
        {"tcp://127.0.0.1:", "the port is a number from 1 to 65535"},
        {"tcp://unit:0", "the port is a number from 1 to 65535"},
        {"tcp://unit:65536", "the port is a number from 1 to 65535"},
        {"tcp://unit:40x1", "the port is a number from 1 to 65535"},
        {"tcp://unit:-1", "the port is a number from 1 to 65535"},
        {"tcp://unit:4001/raw", "nothing may follow the port"},
        {"tcp://::1:4001", "an IPv6 address goes in brackets"},
        {"tcp://[::1:4001", "an IPv6 address without its closing ]"},
        {"tcp://[::1]4001", "only :PORT may follow the brackets"},
        {"tcp://[lab-7]:4001", "not an IPv6 address in brackets"},
        {"tcp://[]:4001", "not an IPv6 address in brackets"},
        {"tcp://lab 7:4001", "not a host name or address"},
        {"tcp://user@lab-7:4001", "not a host name or address"},
    };
    for (const BadName& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string refusal = std::string(row.name) + ": " + row.reason + "; write tcp://HOST:PORT";
        const NetAddress address = ParseNetAddress(row.name, "tcp");
        EXPECT_FALSE(address.valid);
        EXPECT_EQ(address.problem, refusal);
        const TransportChoice choice = ChooseTransport(row.name);
        EXPECT_FALSE(choice.chosen);
        EXPECT_EQ(choice.refusal, refusal);
        EXPECT_EQ(choice.error, BadNetAddressError());
        EXPECT_NE(choice.error, kPortOk);
    }
}

// ---------------------------------------------------------------- the connection

// What the debug output was told, while it is installed.
class DebugLines {
public:
    DebugLines() : m_previous(platform::SetDebugSink(&Take)) { Lines().clear(); }
    ~DebugLines() { platform::SetDebugSink(m_previous); }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    static bool Holds(const std::string& line) {
        return std::find(Lines().begin(), Lines().end(), line) != Lines().end();
    }

private:
    static void Take(std::string_view text) { Lines().emplace_back(text); }
    platform::DebugSink m_previous;
};

// One command line on `link` and its reply, or why there is none.
std::string Command(SerialLink& link, SerialPort& port, const std::string& line, uint32_t limitMs = 3000) {
    link.ClearReceiveRing();
    const std::string sent = line + "\r";
    if (link.SendData(reinterpret_cast<const uint8_t*>(sent.data()), static_cast<uint32_t>(sent.size())) != 1) {
        return "(not sent: " + port.ErrorText() + ")";
    }
    uint8_t reply[101] = {};
    if (link.ReadLine(reply, limitMs) != 0) return "(no reply)";
    return reinterpret_cast<const char*>(reply);
}

// A port and its link on `name`, opened as the tool opens a unit's line.
struct NetworkLine {
    explicit NetworkLine(const std::string& name) {
        ConfigureForLink(port, name, link);
        link.m_port = &port;
    }
    ~NetworkLine() {
        if (port.MonitorRunning()) port.Close();
    }
    std::string Command(const std::string& line, uint32_t limitMs = 3000) { return ::Command(link, port, line, limitMs); }
    PlainLink link;
    SerialPort port;
};

TEST(TcpPort, TheUnitBehindSer2netAnswersOverTheConnection) {
    QuickCloseClock clock;
    UnitBehindSer2net unit;
    ASSERT_FALSE(unit.Url().empty()) << unit.Problem();
    NetworkLine line(unit.Url());
    ASSERT_EQ(line.port.Open(), 1) << line.port.ErrorText();
    EXPECT_EQ(line.Command("?1 IA1"), "@1 0 TR-MX8QN-L");
    EXPECT_EQ(line.Command("?1 IA1"), "@1 0 TR-MX8QN-L");  // the connection stays for the next command
    EXPECT_FALSE(line.port.LineGone());
    EXPECT_EQ(line.port.Close(), 1);
}

TEST(TcpPort, APortNobodyListensOnIsRefusedAtOnceWithItsReason) {
    QuickCloseClock clock;
    const uint16_t free = FreeLoopbackPort();
    ASSERT_NE(free, 0);
    const std::string name = "tcp://127.0.0.1:" + std::to_string(free);
    NetworkLine line(name);
    const DebugLines debug;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(line.port.Open(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(line.port.LastError(), kConnectionRefused);
    EXPECT_TRUE(DebugLines::Holds(name + ": cannot connect (Connection refused)")) << ::testing::PrintToString(debug.Lines());
    EXPECT_FALSE(line.port.MonitorRunning());
}

TEST(TcpPort, ANameThatDoesNotResolveIsRefusedWithItsReason) {
    QuickCloseClock clock;
    const std::string name = "tcp://no-such-unit.invalid:4001";
    NetworkLine line(name);
    const DebugLines debug;
    EXPECT_EQ(line.port.Open(), 0);
    EXPECT_NE(line.port.LastError(), 0u);
    const bool told = std::any_of(debug.Lines().begin(), debug.Lines().end(), [&](const std::string& l) {
        return l.rfind(name + ": no-such-unit.invalid is not known (", 0) == 0;
    });
    EXPECT_TRUE(told) << ::testing::PrintToString(debug.Lines());
}

// Sockets of the test's own: a listening socket is the test's only (the
// tool connects, it never listens).
#if defined(_WIN32)
using TestSocket = SOCKET;
const TestSocket kNoSocket = INVALID_SOCKET;
using AddressLength = int;
constexpr uint32_t kConnectionTimedOut = WSAETIMEDOUT;
void CloseTestSocket(TestSocket s) { ::closesocket(s); }
#else
using TestSocket = int;
const TestSocket kNoSocket = -1;
using AddressLength = socklen_t;
constexpr uint32_t kConnectionTimedOut = ETIMEDOUT;
void CloseTestSocket(TestSocket s) { ::close(s); }
#endif

// A listening socket on 127.0.0.1 at a port of the system's choice.
class Listener {
public:
    explicit Listener(int backlog) {
#if defined(_WIN32)
        WSADATA data{};
        m_started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
#endif
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        m_address.sin_family = AF_INET;
        m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        AddressLength length = sizeof m_address;
        if (m_listener == kNoSocket || ::bind(m_listener, Address(), sizeof m_address) != 0 ||
            ::listen(m_listener, backlog) != 0 || ::getsockname(m_listener, Address(), &length) != 0) {
            return;
        }
        m_port = ntohs(m_address.sin_port);
    }
    ~Listener() {
        for (const TestSocket s : m_connections) CloseTestSocket(s);
        if (m_listener != kNoSocket) CloseTestSocket(m_listener);
#if defined(_WIN32)
        if (m_started) ::WSACleanup();
#endif
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    uint16_t Port() const { return m_port; }
    std::string Url() const { return "tcp://127.0.0.1:" + std::to_string(m_port); }
    // A connection of the listener's own, left in its queue (kept until the end).
    bool Queue() {
        const TestSocket s = ::socket(AF_INET, SOCK_STREAM, 0);
        m_connections.push_back(s);
        return s != kNoSocket && ::connect(s, Address(), sizeof m_address) == 0;
    }
    // The next connection from the queue (kNoSocket: none).
    TestSocket Accept() { return ::accept(m_listener, nullptr, nullptr); }

private:
    sockaddr* Address() { return reinterpret_cast<sockaddr*>(&m_address); }

#if defined(_WIN32)
    bool m_started = false;
#endif
    TestSocket m_listener = kNoSocket;
    sockaddr_in m_address{};
    uint16_t m_port = 0;
    std::vector<TestSocket> m_connections;
};

TEST(TcpPort, AConnectNotAnsweredIsGivenUpAfterItsLimit) {
    // The queue of a backlog of 0 holds one connection: filled, a further
    // connect is left waiting for an answer that does not come.
    Listener listener(0);
    ASSERT_NE(listener.Port(), 0);
    ASSERT_TRUE(listener.Queue());
    const std::string name = listener.Url();
    NetworkLine line(name);
    const DebugLines debug;
    const RushingClock clock;
    EXPECT_EQ(line.port.Open(), 0);
    EXPECT_EQ(line.port.LastError(), kConnectionTimedOut);
    EXPECT_TRUE(DebugLines::Holds(name + ": cannot connect (Connection timed out)")) << ::testing::PrintToString(debug.Lines());
}

// What a peer sends before it closes is taken; then the line is gone.
TEST(TcpPort, ALineSentJustBeforeThePeerClosesIsTakenAndThenTheLineIsGone) {
    QuickCloseClock clock;
    Listener listener(1);
    ASSERT_NE(listener.Port(), 0);
    NetworkLine line(listener.Url());
    ASSERT_EQ(line.port.Open(), 1) << line.port.ErrorText();
    const TestSocket peer = listener.Accept();
    ASSERT_NE(peer, kNoSocket);
    const std::string last = "@1 0 TR-MX8QN-L\r";
    ASSERT_EQ(::send(peer, last.data(), static_cast<int>(last.size()), 0), static_cast<int>(last.size()));
    CloseTestSocket(peer);
    uint8_t reply[101] = {};
    ASSERT_EQ(line.link.ReadLine(reply, 3000), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(reply), "@1 0 TR-MX8QN-L");
    EXPECT_EQ(line.link.ReadLine(reply, 3000), -2);  // nothing more: the line is gone
    EXPECT_TRUE(line.port.LineGone());
}

#if !defined(_WIN32)
// (ser2net is a Linux program: under Wine it is not the test's to end or
// start again, nor is a network of its own the test's to make.)
TEST(TcpPort, AConnectionClosedByThePeerIsALineThatIsGone) {
    QuickCloseClock clock;
    const std::string flash = TempFlashPath();
    SimProcess sim({"--flash", flash});
    ASSERT_FALSE(sim.Path().empty()) << sim.ErrorOutput();
    auto server = std::make_unique<Ser2netProcess>(sim.Path());
    ASSERT_NE(server->Port(), 0) << "ser2net did not listen";
    NetworkLine line(server->Url());
    ASSERT_EQ(line.port.Open(), 1) << line.port.ErrorText();
    ASSERT_EQ(line.Command("?1 IA1"), "@1 0 TR-MX8QN-L");
    server.reset();  // ser2net ends: the connection closes
    EXPECT_EQ(line.Command("?1 IA1", 5000), "(no reply)");
    EXPECT_TRUE(line.port.LineGone());
    std::remove(flash.c_str());
}

// Counts the bytes the line sends, as a trace would see them.
class SentBytes final : public LineObserver {
public:
    void OnLineBytes(LineDirection direction, const uint8_t*, size_t count) override {
        if (direction == LineDirection::Sent) m_count += count;
    }
    size_t Count() const { return m_count.load(); }

private:
    std::atomic<size_t> m_count{0};
};

// One server kind: the connection made again on the same port.
void ConnectedAgain(const SimProcess& sim, Ser2netAccepter accepter) {
    auto server = std::make_unique<Ser2netProcess>(sim.Path(), accepter);
    ASSERT_NE(server->Port(), 0) << "ser2net did not listen";
    const uint16_t portNumber = server->Port();
    const std::string url = server->Url();
    SCOPED_TRACE(url);

    PortLink link;
    SentBytes sent;
    LineObserver* previous = SetLineObserver(&sent);
    ASSERT_EQ(link.Open(1, url), kPortOk);
    SetLineObserver(previous);
    EXPECT_TRUE(link.CanReconnect());
    ASSERT_EQ(Command(link, *link.m_port, "?1 IA1"), "@1 0 TR-MX8QN-L");

    server->Kill();
    EXPECT_EQ(Command(link, *link.m_port, "?1 IA1", 5000).rfind("(", 0), 0u);
    // A send that failed may come before the monitor has found the line
    // gone: a read ends as soon as it has.
    uint8_t byte = 0;
    EXPECT_EQ(link.ReadBytes(&byte, 1, 5000), -2);
    const std::string failure = link.LineFailure();
    EXPECT_EQ(failure.rfind(url + ": ", 0), 0u) << failure;

    std::string problem;
    EXPECT_NE(link.Reconnect(&problem), kPortOk);
    EXPECT_EQ(problem, url + ": cannot connect (Connection refused)");
    EXPECT_EQ(link.LineFailure(), failure);
    EXPECT_TRUE(link.m_port->LineGone());

    server = std::make_unique<Ser2netProcess>(sim.Path(), portNumber, accepter);
    ASSERT_EQ(server->Port(), portNumber) << "ser2net did not listen again";
    const size_t sentBefore = sent.Count();
    ASSERT_EQ(link.Reconnect(&problem), kPortOk) << problem;
    EXPECT_EQ(problem, "");
    EXPECT_EQ(link.LineFailure(), "");
    EXPECT_FALSE(link.m_port->LineGone());
    EXPECT_EQ(Command(link, *link.m_port, "?1 IA1"), "@1 0 TR-MX8QN-L");
    EXPECT_EQ(sent.Count(), sentBefore + std::string("?1 IA1\r").size()) << "the observer goes on with the new connection";
    link.Close();
}

// The port over the network whose connection is gone connects again, on
// its name and with its observer; while the server is away the try fails
// with its reason and the line's first failure stays. A local port's line
// that is gone is not made again.
TEST(TcpPort, AConnectionThatIsGoneIsMadeAgainOnceTheServerIsBack) {
    QuickCloseClock clock;
    const std::string flash = TempFlashPath();
    SimProcess sim({"--flash", flash});
    ASSERT_FALSE(sim.Path().empty()) << sim.ErrorOutput();
    for (const Ser2netAccepter accepter : {Ser2netAccepter::Raw, Ser2netAccepter::Rfc2217}) {
        ConnectedAgain(sim, accepter);
    }
    PortLink local;
    ASSERT_EQ(local.Open(1, sim.Path()), kPortOk);
    EXPECT_FALSE(local.CanReconnect());
    local.Close();
    std::remove(flash.c_str());
}

// ---------------------------------------------------------------- a server machine that goes silently

// The loopback of the network namespace this process runs in, up or down.
bool SetLoopback(bool up) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool done = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
    if (done) {
        request.ifr_flags = static_cast<short>(up ? (request.ifr_flags | IFF_UP) : (request.ifr_flags & ~IFF_UP));
        done = ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(s);
    return done;
}

bool WriteText(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
}

// A network of this process's own, where it may take its loopback down:
// a user namespace (root in it) with a network namespace. "" once in it.
std::string EnterOwnNetwork() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        // Where user namespaces are not allowed, root may still have a network of its own.
        if (uid != 0 || ::unshare(CLONE_NEWNET) != 0) return std::string("unshare: ") + std::strerror(errno);
    } else if (!WriteText("/proc/self/setgroups", "deny") ||
               !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
               !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return "the user namespace's maps";
    }
    return {};
}

// The server takes the connection, the network goes without a word (no
// FIN, no reset: the loopback down), and the tool waits for a reply with
// the limit of a command: after asking (its bytes stay unacknowledged), or
// on a line that has been idle (only keepalive can tell). What it found, in
// one line ("" when the line was found gone in time).
std::string NoticedHalfOpen(bool asks) {
    if (!SetLoopback(true)) return "the loopback does not come up";
    const SilentListener server;
    if (server.Port() == 0) return "no listener";
    NetworkLine line(server.Url());
    if (line.port.Open() != 1) return "open: " + line.port.ErrorText();
    if (!SetLoopback(false)) return "the loopback does not go down";
    const auto start = std::chrono::steady_clock::now();
    uint8_t reply[101] = {};
    const std::string outcome = asks ? line.Command("?1 IA1", 10000) : line.link.ReadLine(reply, 10000) == 0 ? "a reply" : "(no reply)";
    const auto took = std::chrono::steady_clock::now() - start;
    if (outcome != "(no reply)") return outcome;
    if (!line.port.LineGone()) return "the line is not found gone";
    if (took >= 9s) return "noticed only after " + std::to_string(std::chrono::duration<double>(took).count()) + " s";
    return line.port.LineGoneError() == static_cast<uint32_t>(ETIMEDOUT) ? std::string() : "gone for " + line.port.LineGoneText();
}

// Both, in a child with a network of its own.
std::string HalfOpenInOwnNetwork() {
    if (std::string problem = EnterOwnNetwork(); !problem.empty()) return problem;
    std::string found;
    for (const bool asks : {true, false}) {
        if (std::string problem = NoticedHalfOpen(asks); !problem.empty()) found += (asks ? "asked: " : "idle: ") + problem + "; ";
    }
    return found;
}

// A server machine that goes without a word (its cable pulled, its power
// lost) leaves the connection half-open: no FIN or reset ever comes. Bytes
// the tool sent that stay unacknowledged for 5 s, or keepalive probes that
// go unanswered (the first after 2 s of silence, then three a second apart),
// end the connection (the kernel's timers, real time): a line that is gone,
// well within the reply's limit of 10 s. A server that is merely stopped
// cannot show it: its kernel still answers for it.
TEST(TcpPort, AServerMachineGoneSilentlyIsNoticedWithinTheReplyLimit) {
    QuickCloseClock clock;
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const std::string found = HalfOpenInOwnNetwork();
        const bool written = ::write(pipeFds[1], found.data(), found.size()) == static_cast<ssize_t>(found.size());
        ::_exit(written ? 0 : 99);
    }
    ::close(pipeFds[1]);
    std::string found;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) found.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A machine whose kernel gives no network of a process's own (a
    // container without the right) cannot take a loopback down: nothing
    // of the tool's is shown then, and the run says why.
    if (found.rfind("unshare: ", 0) == 0) GTEST_SKIP() << found;
    EXPECT_EQ(found, "");
}

#endif

}  // namespace
