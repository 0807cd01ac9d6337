// The transport of a tcp:// port on Windows: a raw TCP connection through
// Winsock 2 to a serial device server (ser2net and the like), whose bytes
// are the line's bytes, with the same behaviour as on Linux: the server owns
// the line settings, the connect is non-blocking and given up after 5 s on
// the program's clock (or at once when the program is asked to end),
// TCP_NODELAY sends a command at once, keepalive with short intervals
// notices a peer that has gone silently, and a connection closed by the
// peer or reset is a line that is gone.
//
// The event wait is WSAEventSelect's event for the socket (bytes come, the
// peer closes) and a wake event, waited for together. Winsock signals the
// arrival of bytes again only after the next recv, and the peer's close only
// once: the wait looks at what the socket holds first, so that it reports
// as a poll on Linux does.
#include "link/transport_factory.h"

// winsock2.h before windows.h: the latter would bring in the first Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "link/bounded_call.h"
#include "link/connect_first.h"
#include "link/net_address.h"
#include "link/network_problems.h"
#include "link/server_refusal.h"
#include "link/tcp_tuning.h"
#include "platform/system_error.h"
#include "platform/termination.h"
#include "platform/tick.h"

namespace {

using namespace tcp_tuning;

// Socket options that mingw-w64's headers do not name: the number of
// keepalive probes (TCP_KEEPCNT, Windows 10 1703 on) and the longest time
// data may stay unacknowledged, its value in seconds (TCP_MAXRT).
constexpr int kTcpKeepCount = 16;
constexpr int kTcpMaxRetransmitTime = 5;

PortError WsaError() {
    const int error = ::WSAGetLastError();
    return HostError(static_cast<uint32_t>(error != 0 ? error : WSAENOTSOCK));
}

PortError SystemError() {
    const DWORD error = ::GetLastError();
    return HostError(error != 0 ? error : ERROR_GEN_FAILURE);
}

// Winsock, started once for the program and left running until it ends.
PortError StartWinsock() {
    static const int started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return started == 0 ? kPortOk : HostError(static_cast<uint32_t>(started));
}

// The reasons of a failed connect or name in the words that Linux uses
// (its C library's texts), so that a reason reads the same on both hosts;
// a code not listed here is told in the system's own text.
struct Words {
    int code;
    const char* words;
};
constexpr Words kConnectWords[] = {
    {WSAECONNREFUSED, "Connection refused"},
    {WSAETIMEDOUT, "Connection timed out"},
    {WSAENETUNREACH, "Network is unreachable"},
    {WSAEHOSTUNREACH, "No route to host"},
    {WSAENETDOWN, "Network is down"},
    {WSAEHOSTDOWN, "Host is down"},
    {WSAECONNRESET, "Connection reset by peer"},
    {WSAECONNABORTED, "Software caused connection abort"},
    {WSAEADDRNOTAVAIL, "Cannot assign requested address"},
    {WSAEACCES, "Permission denied"},
    {WSAEINTR, "Interrupted system call"},
};
constexpr Words kNameWords[] = {
    {WSAHOST_NOT_FOUND, "Name or service not known"},
    {WSATRY_AGAIN, "Temporary failure in name resolution"},
    {WSANO_DATA, "No address associated with hostname"},
    {WSANO_RECOVERY, "Non-recoverable failure in name resolution"},
};

std::string WordsFor(uint32_t code, std::span<const Words> table) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [code](const Words& w) { return static_cast<uint32_t>(w.code) == code; });
    return found != table.end() ? found->words : platform::SystemErrorText(code);
}

PortError SocketError(SOCKET socket) {
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) return WsaError();
    return HostError(static_cast<uint32_t>(error));
}

bool SetOption(SOCKET socket, int level, int name, DWORD value) {
    return ::setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

PortError TuneSocket(SOCKET socket) {
    tcp_keepalive keepalive{};
    keepalive.onoff = 1;
    keepalive.keepalivetime = kKeepIdleS * 1000;
    keepalive.keepaliveinterval = kKeepIntervalS * 1000;
    DWORD returned = 0;
    const bool tuned = SetOption(socket, IPPROTO_TCP, TCP_NODELAY, 1) && SetOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1) &&
                       ::WSAIoctl(socket, SIO_KEEPALIVE_VALS, &keepalive, sizeof keepalive, nullptr, 0, &returned,
                                  nullptr, nullptr) == 0;
    if (!tuned) return WsaError();
    // Older Windows (and Wine) may not know these two: there the system's
    // count of probes (10) and its retransmission limit stand, and the
    // connection is still noticed gone, later.
    SetOption(socket, IPPROTO_TCP, kTcpKeepCount, kKeepProbes);
    SetOption(socket, IPPROTO_TCP, kTcpMaxRetransmitTime, kUserTimeoutMs / 1000);
    return kPortOk;
}

// Waits at most `limit` (none: without a limit) until `socket` can be
// written (or its connect has ended) or has failed; 0 when the time passed.
int WaitWritableOrFailed(SOCKET socket, std::optional<timeval> limit, bool* failed) {
    fd_set out;
    fd_set failures;
    FD_ZERO(&out);
    FD_ZERO(&failures);
    FD_SET(socket, &out);
    FD_SET(socket, &failures);
    const int n = ::select(0, nullptr, &out, &failures, limit ? &*limit : nullptr);
    *failed = n > 0 && FD_ISSET(socket, &failures) != 0;
    return n;
}

timeval Slice(int ms) { return timeval{ms / 1000, (ms % 1000) * 1000}; }

// Waits until the connect in flight on `socket` ends or the limit, counted
// from `start`, has passed (WSAETIMEDOUT). A request to end the program
// (Ctrl+C) gives it up between two slices (WSAEINTR), not at the limit.
PortError AwaitConnect(SOCKET socket, uint32_t start) {
    const timeval slice = Slice(kConnectSliceMs);
    for (;;) {
        if (platform::PendingTermination() != 0) return ConnectGivenUpError();
        if (platform::GetTickCount() - start >= kConnectLimitMs) return HostError(WSAETIMEDOUT);
        bool failed = false;
        const int n = WaitWritableOrFailed(socket, slice, &failed);
        if (n == SOCKET_ERROR) return WsaError();
        if (n > 0) return SocketError(socket);  // connected: 0; failed: why
    }
}

PortError StartConnect(SOCKET socket, const addrinfo* address, uint32_t start) {
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) return WsaError();
    if (::connect(socket, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0) return kPortOk;
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? AwaitConnect(socket, start) : WsaError();
}

// A connected socket to one of the host's addresses, or the error of the last.
PortError ConnectTo(const addrinfo* addresses, uint32_t start, SOCKET* connected) {
    const auto open = [](const addrinfo* a, SOCKET* socket) {
        *socket = ::WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
        return *socket == INVALID_SOCKET ? WsaError() : kPortOk;
    };
    const auto connect = [start](SOCKET socket, const addrinfo* a) {
        const PortError error = StartConnect(socket, a, start);
        return error == kPortOk ? TuneSocket(socket) : error;
    };
    return ConnectFirst(addresses, HostError(WSAEHOSTUNREACH), HostError(WSAETIMEDOUT), connected, open, connect,
                        [](SOCKET socket) { ::closesocket(socket); });
}

// A name's addresses as the lookup on its own thread found them (freed by
// whoever holds the last share: the connect, or the lookup given up).
struct Lookup {
    int resolved = WSATRY_AGAIN;
    addrinfo* addresses = nullptr;
    ~Lookup() {
        if (addresses != nullptr) ::freeaddrinfo(addresses);
    }
};

// Looks `address` up within the connect's limit, counted from `start`, or
// until the program is asked to end: a resolver that holds a lookup for
// tens of seconds does not hold the open.
BoundedEnd LookUp(const NetAddress& address, uint32_t start, const std::shared_ptr<Lookup>& lookup) {
    const auto work = [lookup, host = address.host, port = std::to_string(address.port)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        // The host is letters, digits and - . _ or an address (ParseNetAddress): the ANSI call serves.
        lookup->resolved = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &lookup->addresses);
    };
    return RunBounded(work, start, kConnectLimitMs);
}

// Watches a new connection for `ms` of the program's clock: true when the
// server ends it meanwhile (a close, a reset) or has said one of its
// refusals, with what it sent in *sent. The bytes are only peeked at, so a
// good connection loses none: a server does not end a connection it
// serves, and the unit behind it never speaks unasked. Winsock under Wine
// tells the close only once the bytes before it are read: a refusal is
// known by its words then, before the close.
bool ServerEndsConnection(SOCKET socket, uint32_t ms, std::string* sent) {
    const uint32_t start = platform::GetTickCount();
    for (;;) {
        fd_set in;
        FD_ZERO(&in);
        FD_SET(socket, &in);
        timeval look = Slice(kRefusalLookMs);
        if (::select(0, &in, nullptr, nullptr, &look) > 0) {
            char buffer[512];
            const int n = ::recv(socket, buffer, sizeof buffer, MSG_PEEK);
            if (n <= 0) return true;  // closed or reset: what came before was taken at the last look
            sent->assign(buffer, static_cast<size_t>(n));
            if (SaysRefusal(*sent)) return true;
        }
        if (platform::GetTickCount() - start >= ms) return false;
        platform::Sleep(kRefusalSliceMs);
    }
}

class TcpTransport final : public Transport {
public:
    ~TcpTransport() override { Release(); }

    PortError Open(const std::string& device, const Dcb& dcb) override;
    bool IsOpen() const override { return m_socket != INVALID_SOCKET; }
    PortError Close() override;
    PortError ReadStatus(PortStatus* status) override;
    PortError WaitForEvent(uint32_t ms, PortWait* outcome) override;
    PortError WaitForWake(uint32_t ms, bool* woken) override;
    void EndWaits() override {}  // the waits leave nothing in flight
    PortError Wake() override;
    PortError Read(uint8_t* buffer, uint32_t length, uint32_t* count) override;
    uint32_t ReceiveCount() override;
    // A socket takes what fits in its send buffer and returns: no limit of its own.
    uint32_t LargestWrite() const override { return UINT32_MAX; }
    PortError Write(const uint8_t* buffer, uint32_t length, uint32_t* count, const WhileWaiting& whileWaiting,
                    int intervalMs, bool* gaveUp) override;
    PortError WaitWritable(const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp) override;
    // Winsock tells no count of the bytes a socket has not yet sent (Linux's
    // SIOCOUTQ has no counterpart; SIO_TCP_INFO is on recent Windows only,
    // not under Wine): 0, as a pty says. The unit's reply time limits cover
    // what the send buffer and the server still hold.
    PortError OutputQueued(uint32_t* queued) override {
        *queued = 0;
        return kPortOk;
    }
    // Once the socket has the bytes they are on their way to the peer.
    PortError DrainOutput() override { return kPortOk; }
    // The server and its device may still hold bytes after the socket's queue.
    bool IsPseudoTerminal() const override { return false; }
    PortError DiscardInput() override;

private:
    void Release();
    PortError Connect(const std::string& device);
    // Refuses (in use) a connection its server ends or refuses at once.
    PortError RefuseIfServerEnds(const std::string& device, uint32_t connectMs);
    PortError WatchSocket();
    // Takes the socket's network events (the peer's close is kept).
    PortError TakeNetworkEvents();
    bool ArrivalSeen() { return ReceiveCount() > 0 || m_peerClosed; }
    // Bytes have come, or the peer has closed or reset the connection.
    PortError ArrivalOrGone(uint32_t ms, bool woken, PortWait* outcome);

    SOCKET m_socket = INVALID_SOCKET;
    WSAEVENT m_socketEvent = WSA_INVALID_EVENT;  // manual-reset, reset by WSAEnumNetworkEvents
    HANDLE m_wake = nullptr;                     // auto-reset: one Wake ends one wait
    // Monitor thread: the peer has closed (FD_CLOSE comes once), and its error.
    bool m_peerClosed = false;
    int m_closeError = 0;
};

}  // namespace

std::unique_ptr<Transport> MakeTcpTransport() { return std::make_unique<TcpTransport>(); }

PortError BadNetAddressError() { return HostError(WSAEINVAL); }

PortError ConnectGivenUpError() { return HostError(WSAEINTR); }

void TcpTransport::Release() {
    if (m_socket != INVALID_SOCKET) ::closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    if (m_socketEvent != WSA_INVALID_EVENT) ::WSACloseEvent(m_socketEvent);
    m_socketEvent = WSA_INVALID_EVENT;
    if (m_wake != nullptr) ::CloseHandle(m_wake);
    m_wake = nullptr;
    m_peerClosed = false;
    m_closeError = 0;
}

PortError TcpTransport::Open(const std::string& device, const Dcb&) {
    if (m_socket != INVALID_SOCKET) return HostError(ERROR_BUSY);
    PortError error = StartWinsock();
    if (error == kPortOk) {
        m_wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_socketEvent = ::WSACreateEvent();
        if (m_wake == nullptr) error = SystemError();
        if (error == kPortOk && m_socketEvent == WSA_INVALID_EVENT) error = WsaError();
    }
    if (error == kPortOk) error = Connect(device);
    if (error == kPortOk) error = WatchSocket();
    if (error != kPortOk) Release();
    return error;
}

PortError TcpTransport::Connect(const std::string& device) {
    NoteNetworkProblem(device, {});
    // An rfc2217:// port connects through this transport under its own name.
    const NetAddress address = ParseNetAddress(device, SchemeOf(device));
    if (!address.valid) {
        TellNetworkProblem(device, address.problem);
        return BadNetAddressError();
    }
    const uint32_t start = platform::GetTickCount();
    const auto lookup = std::make_shared<Lookup>();
    const BoundedEnd looked = LookUp(address, start, lookup);
    if (looked == BoundedEnd::Stopped) return ConnectGivenUpError();
    if (looked == BoundedEnd::TimedOut) {
        TellNetworkProblem(device, SlowLookupReason(device, address.host));
        return HostError(WSAETIMEDOUT);
    }
    if (lookup->resolved != 0) {
        const auto code = static_cast<uint32_t>(lookup->resolved);
        TellNetworkProblem(device, UnknownHostReason(device, address.host, WordsFor(code, kNameWords)));
        return HostError(code);
    }
    const uint32_t connectStart = platform::GetTickCount();
    const PortError error = ConnectTo(lookup->addresses, start, &m_socket);
    if (error != kPortOk) {
        TellNetworkProblem(device, CannotConnectReason(device, WordsFor(HostCode(error), kConnectWords)));
        return error;
    }
    return RefuseIfServerEnds(device, platform::GetTickCount() - connectStart);
}

PortError TcpTransport::RefuseIfServerEnds(const std::string& device, uint32_t connectMs) {
    std::string sent;
    if (!ServerEndsConnection(m_socket, RefusalWatchMs(connectMs), &sent)) return kPortOk;
    const ServerRefusal refusal = RefusalOf(device, sent);
    TellNetworkProblem(device, refusal.reason);
    return HostError(refusal.inUse ? ERROR_BUSY : WSAECONNRESET);
}

PortError TcpTransport::WatchSocket() {
    return ::WSAEventSelect(m_socket, m_socketEvent, FD_READ | FD_CLOSE) == 0 ? kPortOk : WsaError();
}

PortError TcpTransport::Close() {
    if (m_socket == INVALID_SOCKET) return HostError(WSAENOTSOCK);
    const int closed = ::closesocket(m_socket);
    const PortError error = closed != 0 ? WsaError() : kPortOk;
    m_socket = INVALID_SOCKET;
    Release();
    return error;
}

uint32_t TcpTransport::ReceiveCount() {
    u_long queued = 0;
    if (::ioctlsocket(m_socket, FIONREAD, &queued) != 0) return 0;
    return static_cast<uint32_t>(queued);
}

PortError TcpTransport::ReadStatus(PortStatus* status) {
    u_long queued = 0;
    if (::ioctlsocket(m_socket, FIONREAD, &queued) != 0) return WsaError();
    status->waiting = static_cast<uint32_t>(queued);
    status->errorFlags = 0;  // a raw connection carries no line errors
    return kPortOk;
}

PortError TcpTransport::TakeNetworkEvents() {
    WSANETWORKEVENTS events{};
    if (::WSAEnumNetworkEvents(m_socket, m_socketEvent, &events) != 0) return WsaError();
    if ((events.lNetworkEvents & FD_CLOSE) != 0) {
        m_peerClosed = true;
        m_closeError = events.iErrorCode[FD_CLOSE_BIT];
    }
    return kPortOk;
}

PortError TcpTransport::WaitForEvent(uint32_t ms, PortWait* outcome) {
    if (m_lostEvent.StillLost([this] { return ReceiveCount(); })) return WaitAfterLostEvent(ms, outcome);
    const uint32_t limit = m_lostEvent.WaitLimit(ms);
    bool arrival = ArrivalSeen();
    DWORD waited = WAIT_TIMEOUT;
    if (!arrival) {
        const HANDLE handles[2] = {m_socketEvent, m_wake};
        waited = ::WaitForMultipleObjects(2, handles, FALSE, limit);
        if (waited == WAIT_FAILED) return SystemError();
    }
    // A wake is taken whether or not it ended the wait, as on Linux.
    const bool woken = waited == WAIT_OBJECT_0 + 1 || ::WaitForSingleObject(m_wake, 0) == WAIT_OBJECT_0;
    if (waited == WAIT_OBJECT_0) {
        if (const PortError error = TakeNetworkEvents(); error != kPortOk) return error;
        arrival = ArrivalSeen();
    }
    if (arrival) return ArrivalOrGone(ms, woken, outcome);
    *outcome = woken ? PortWait::Woken : PortWait::TimedOut;
    return kPortOk;
}

PortError TcpTransport::ArrivalOrGone(uint32_t ms, bool woken, PortWait* outcome) {
    // What the peer sent before it closed is taken first; then the
    // connection's end is the line's.
    if (ReceiveCount() == 0) {
        return HostError(static_cast<uint32_t>(m_closeError != 0 ? m_closeError : WSAECONNRESET));
    }
    if (!woken) return EventCame(ms, outcome);
    *outcome = m_lostEvent.Lose([this] { return ReceiveCount(); }) ? PortWait::Woken : PortWait::Event;
    return kPortOk;
}

PortError TcpTransport::WaitForWake(uint32_t ms, bool* woken) {
    const DWORD waited = ::WaitForSingleObject(m_wake, ms);
    *woken = waited == WAIT_OBJECT_0;
    return waited == WAIT_FAILED ? SystemError() : kPortOk;
}

PortError TcpTransport::Wake() {
    if (m_wake != nullptr && !::SetEvent(m_wake)) return SystemError();
    return kPortOk;
}

PortError TcpTransport::Read(uint8_t* buffer, uint32_t length, uint32_t* count) {
    *count = 0;
    const int n = ::recv(m_socket, reinterpret_cast<char*>(buffer), static_cast<int>(std::min<uint32_t>(length, INT_MAX)), 0);
    if (n > 0) *count = static_cast<uint32_t>(n);
    // The end of the connection (0) is the event wait's to report.
    if (n >= 0) return kPortOk;
    const int error = ::WSAGetLastError();
    return error == WSAEWOULDBLOCK || error == WSAEINTR ? kPortOk : HostError(static_cast<uint32_t>(error));
}

PortError TcpTransport::Write(const uint8_t* buffer, uint32_t length, uint32_t* count, const WhileWaiting&, int,
                              bool* gaveUp) {
    *count = 0;
    *gaveUp = false;
    const int n =
        ::send(m_socket, reinterpret_cast<const char*>(buffer), static_cast<int>(std::min<uint32_t>(length, INT_MAX)), 0);
    if (n > 0) {
        *count = static_cast<uint32_t>(n);
        return kPortOk;
    }
    if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK) return kPortOk;  // the send buffer is full
    return n == 0 ? HostError(ERROR_WRITE_FAULT) : WsaError();
}

PortError TcpTransport::WaitWritable(const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp) {
    *gaveUp = false;
    const timeval slice = Slice(std::max(intervalMs, 1));
    for (;;) {
        bool failed = false;
        const int n = WaitWritableOrFailed(m_socket, whileWaiting ? std::optional(slice) : std::nullopt, &failed);
        if (n == SOCKET_ERROR) return WsaError();
        if (n == 0) {
            if (whileWaiting(0)) continue;
            *gaveUp = true;
            return kPortOk;
        }
        if (!failed) return kPortOk;
        const PortError error = SocketError(m_socket);
        return error != kPortOk ? error : HostError(WSAECONNRESET);
    }
}

PortError TcpTransport::DiscardInput() {
    char sink[4096];
    while (m_socket != INVALID_SOCKET && ::recv(m_socket, sink, sizeof sink, 0) > 0) {
    }
    return kPortOk;
}
