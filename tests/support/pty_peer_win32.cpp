// The pty's master under Wine: tests/support/pty_broker.py on the Linux
// side opens the pty, names its slave as a COM port of the Wine prefix and
// relays the master over a local TCP connection. The broker's address comes
// in TRMX_PTY_BROKER (host:port); the first line it sends is the port's name.
#include "support/pty_peer.h"

#include <winsock2.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

void StartWinsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data{};
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    });
}

SOCKET Connect() {
    const char* broker = std::getenv("TRMX_PTY_BROKER");
    if (broker == nullptr) throw std::runtime_error("TRMX_PTY_BROKER (host:port of tests/support/pty_broker.py) not set");
    const std::string address = broker;
    const size_t colon = address.rfind(':');
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ::htons(static_cast<u_short>(std::atoi(address.c_str() + colon + 1)));
    to.sin_addr.s_addr = ::inet_addr(address.substr(0, colon).c_str());
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
    // A few KiB in flight, as a pty holds (see pty_broker.py).
    const int buffer = 4096;
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::closesocket(s);
        throw std::runtime_error("cannot reach the pty broker at " + address);
    }
    const BOOL noDelay = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    return s;
}

SOCKET Socket(int handle) { return static_cast<SOCKET>(handle); }

// Waits at most `ms` for bytes; true when there are some (or the end).
bool Readable(SOCKET s, long long ms) {
    fd_set in;
    FD_ZERO(&in);
    FD_SET(s, &in);
    timeval limit{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
    return ::select(0, &in, nullptr, nullptr, &limit) > 0;
}

}  // namespace

PtyPeer::PtyPeer() {
    StartWinsock();
    const SOCKET s = Connect();
    m_master = static_cast<int>(s);
    // The port's name, one line.
    char c = 0;
    while (::recv(s, &c, 1, 0) == 1 && c != '\n') m_slavePath.push_back(c);
    if (m_slavePath.empty()) throw std::runtime_error("the pty broker named no port");
}

PtyPeer::~PtyPeer() { HangUp(); }

bool PtyPeer::IsOpen() const { return m_master >= 0; }

void PtyPeer::Send(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const int n = ::send(Socket(m_master), reinterpret_cast<const char*>(bytes.data() + done),
                             static_cast<int>(bytes.size() - done), 0);
        if (n <= 0) throw std::runtime_error("send to the pty broker failed");
        done += static_cast<size_t>(n);
    }
}

void PtyPeer::Send(const std::string& text) { Send(Bytes(text)); }

std::vector<uint8_t> PtyPeer::Receive(size_t count, std::chrono::milliseconds limit) {
    std::vector<uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (got.size() < count && m_master >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (!Readable(Socket(m_master), left.count())) continue;
        const int want = static_cast<int>(std::min(sizeof buffer, count - got.size()));
        const int n = ::recv(Socket(m_master), buffer, want, 0);
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

std::vector<uint8_t> PtyPeer::ReceiveAvailable(std::chrono::milliseconds wait) {
    if (m_master < 0) {
        std::this_thread::sleep_for(wait);  // a hung-up line: nothing ever comes
        return {};
    }
    if (!Readable(Socket(m_master), wait.count())) return {};
    char buffer[4096];
    const int n = ::recv(Socket(m_master), buffer, sizeof buffer, 0);
    return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>();
}

std::vector<uint8_t> PtyPeer::Drain(std::chrono::milliseconds quiet) {
    std::vector<uint8_t> got;
    for (;;) {
        const std::vector<uint8_t> more = ReceiveAvailable(quiet);
        if (more.empty()) return got;
        got.insert(got.end(), more.begin(), more.end());
    }
}

void PtyPeer::HangUp() {
    // The broker closes the master (and its own hold on the slave) when the
    // connection ends, and then its side of the connection: once that has
    // come the port sees a hang-up, as after close() of the master on Linux.
    if (m_master < 0) return;
    const SOCKET s = Socket(m_master);
    ::shutdown(s, SD_SEND);
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Readable(s, 100) && ::recv(s, buffer, sizeof buffer, 0) <= 0) break;
    }
    ::closesocket(s);
    m_master = -1;
}
