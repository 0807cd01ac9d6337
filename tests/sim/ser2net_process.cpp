/*
 * Runs ser2net as a child configured wholly by its arguments, and provides loopback sockets that
 * stay silent. Whether a server listens, a connect waits or bytes lie unread is read from the
 * kernel's table /proc/net/tcp, so that looking opens no connection of its own. A process ID of -1
 * means there is no child to signal or reap, and a port of 0 means that nothing usable listens;
 * failed starts end in these values instead of exceptions, so callers check the port first.
 */
#include "ser2net_process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A full path, because posix_spawn does not search PATH.
constexpr const char* kSer2net = "/usr/sbin/ser2net";

bool SocketShown(const std::string& wanted);

// True when /proc/net/tcp shows a socket listening on 127.0.0.1:`port`.
bool Listening(uint16_t port) {
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X 00000000:0000 0A", port);
    return SocketShown(wanted);
}

// True when a line of /proc/net/tcp holds `wanted`.
bool SocketShown(const std::string& wanted) {
    // Opened anew on each call, so that every look sees the current sockets. A table that cannot
    // be opened reads as no match.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        if (line.find(wanted) != std::string::npos) return true;
    }
    return false;
}

// Waits (real time, bounded) until ser2net has opened its accepter.
bool AwaitListening(uint16_t port, pid_t* pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Listening(port)) return true;
        int status = 0;
        // A child that ended early, for instance because it could not start its service, is
        // noticed here without waiting out the ten seconds. Its ID is dropped once reaped, since
        // the system may give that number to another process.
        if (::waitpid(*pid, &status, WNOHANG) == *pid) {
            *pid = -1;  // it has ended (and is reaped)
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Out of time, but the child may still run: its ID is kept for the destructor to end it.
    return false;
}

}  // namespace

uint16_t FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    // The port in the zeroed address is 0, so bind lets the system choose one and getsockname
    // tells which.
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(s);
    return port;
}

Ser2netProcess::Ser2netProcess(const std::string& device, Ser2netAccepter accepter)
    : Ser2netProcess(device, FreeLoopbackPort(), accepter) {}

Ser2netProcess::Ser2netProcess(const std::string& device, uint16_t port, Ser2netAccepter accepter)
    : m_accepter(accepter) {
    // Nothing is started, and the object stays without process and port.
    if (port == 0) return;
    const std::string kind = accepter == Ser2netAccepter::Rfc2217 ? "telnet(rfc2217),tcp" : "tcp";
    std::vector<std::string> args = {
        kSer2net, "-n", "-Y",
        "connection: &unit#  accepter: " + kind + ",127.0.0.1," + std::to_string(port) + "#  connector: serialdev," +
            device + ",19200n81,local"};
    std::vector<char*> argv;
    // By reference, because argv points into the strings of args; these must stay unchanged until
    // the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its log and its complaints about mDNS are of no use here.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The child carries these out in the order added: standard output must be on /dev/null before
    // standard error is made its copy. Closing 3 and above last keeps the child from holding a pty
    // or socket of the test open, which would hide a hang-up.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const int spawned = posix_spawn(&m_pid, kSer2net, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, and the process ID is not to be relied on after
    // a failure.
    if (spawned != 0) {
        m_pid = -1;
        return;
    }
    if (AwaitListening(port, &m_pid)) m_port = port;
}

Ser2netProcess::~Ser2netProcess() {
    // More than a shortcut: kill with -1 would signal every process this one may signal.
    if (m_pid < 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
}

std::string Ser2netProcess::Url() const {
    const char* scheme = m_accepter == Ser2netAccepter::Rfc2217 ? "rfc2217" : "tcp";
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port);
}

void Ser2netProcess::Kill() {
    if (m_pid < 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);  // reaped: its sockets are closed
    // The destructor and a second Kill now do nothing. The port is kept, so Url() still names the
    // place where a server can be started again.
    m_pid = -1;
}

SilentListener::SilentListener(bool full) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Tried in this order, and the first failure leaves the port at 0. The last call also writes
    // the chosen port into address, which the connect below uses.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, full ? 0 : 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    m_port = ntohs(address.sin_port);
    if (!full) return;
    // The queue of a backlog of 0 holds one connection: fill it.
    m_queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // This returns without any accept, as the system completes the connection into the queue. If
    // it fails, the queue is not full and the port is withdrawn.
    if (::connect(m_queued, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) m_port = 0;
}

SilentListener::~SilentListener() {
    if (m_queued >= 0) ::close(m_queued);
    if (m_listener >= 0) ::close(m_listener);
}

bool UnreadBytesOn(uint16_t port) {
    // A line: "sl local rem st tx_queue:rx_queue ...": the local address
    // 127.0.0.1:port, state 01 (ESTABLISHED), a receive queue above 0.
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues;
        if (!(fields >> slot >> address >> remote >> state >> queues)) continue;
        const size_t colon = queues.find(':');
        // Comparing the local address picks the server's end; the client's end has the port in its
        // remote address. The table's heading line is also passed over here.
        if (address != local || state != "01" || colon == std::string::npos) continue;
        // The part after the colon is the receive queue in hexadecimal: "00000000:00000007" gives
        // 7 unread bytes.
        if (std::strtoul(queues.c_str() + colon + 1, nullptr, 16) > 0) return true;
    }
    return false;
}

bool ConnectWaitsOn(uint16_t port) {
    // The remote address 127.0.0.1:port, state 02 (SYN-SENT).
    char wanted[32];
    // Only the remote address is followed directly by the state, so a match cannot come from the
    // local column.
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X 02", port);
    return SocketShown(wanted);
}
