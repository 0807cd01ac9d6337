// The transport of a tcp:// port: a raw TCP connection to a serial device
// server (ser2net and the like), whose bytes are the line's bytes. The
// server owns the line settings, so the device control block is not used.
// The connect is non-blocking and given up after 5 s, or at once when the
// program is asked to end; TCP_NODELAY sends a command at once; keepalive
// with short intervals notices a peer that has gone silently. The event
// wait polls the socket and an eventfd that wakes it, as for a tty;
// SIOCOUTQ tells what has not yet left. A connection closed by the peer or
// reset is a line that is gone, as a hung-up tty.
#include "link/transport_factory.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <linux/sockios.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/bounded_call.h"
#include "link/connect_first.h"
#include "link/net_address.h"
#include "link/network_problems.h"
#include "link/poll_waits_linux.h"
#include "link/server_refusal.h"
#include "link/tcp_tuning.h"
#include "platform/termination.h"
#include "platform/tick.h"

namespace {

using namespace tcp_tuning;

PortError Errno() { return HostError(static_cast<uint32_t>(errno)); }

PortError SocketError(int socket) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return Errno();
    return HostError(static_cast<uint32_t>(error));
}

bool SetOption(int socket, int level, int name, int value) {
    return setsockopt(socket, level, name, &value, sizeof value) == 0;
}

PortError TuneSocket(int socket) {
    const bool tuned = SetOption(socket, IPPROTO_TCP, TCP_NODELAY, 1) && SetOption(socket, SOL_SOCKET, SO_KEEPALIVE, 1) &&
                       SetOption(socket, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleS) &&
                       SetOption(socket, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalS) &&
                       SetOption(socket, IPPROTO_TCP, TCP_KEEPCNT, kKeepProbes) &&
                       setsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUserTimeoutMs, sizeof kUserTimeoutMs) == 0;
    return tuned ? kPortOk : Errno();
}

// Waits until the connect in flight on `socket` ends or the limit, counted
// from `start`, has passed (ETIMEDOUT). A request to end the program
// (Ctrl+C) gives it up between two slices (EINTR), not at the limit.
PortError AwaitConnect(int socket, uint32_t start) {
    for (;;) {
        if (platform::PendingTermination() != 0) return ConnectGivenUpError();
        if (platform::GetTickCount() - start >= kConnectLimitMs) return HostError(ETIMEDOUT);
        pollfd out = {socket, POLLOUT, 0};
        const int n = ::poll(&out, 1, kConnectSliceMs);
        if (n < 0 && errno != EINTR) return Errno();
        if (n > 0) return SocketError(socket);
    }
}

PortError StartConnect(int socket, const addrinfo* address, uint32_t start) {
    if (::connect(socket, address->ai_addr, address->ai_addrlen) == 0) return kPortOk;
    return errno == EINPROGRESS ? AwaitConnect(socket, start) : Errno();
}

// A connected socket to one of the host's addresses, or the error of the last.
PortError ConnectTo(const addrinfo* addresses, uint32_t start, int* connected) {
    const auto open = [](const addrinfo* a, int* socket) {
        *socket = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        return *socket < 0 ? Errno() : kPortOk;
    };
    const auto connect = [start](int socket, const addrinfo* a) {
        const PortError error = StartConnect(socket, a, start);
        return error == kPortOk ? TuneSocket(socket) : error;
    };
    return ConnectFirst(addresses, HostError(EHOSTUNREACH), HostError(ETIMEDOUT), connected, open, connect,
                        [](int socket) { ::close(socket); });
}

// A name's addresses as the lookup on its own thread found them (freed by
// whoever holds the last share: the connect, or the lookup given up).
struct Lookup {
    int resolved = EAI_AGAIN;
    int error = 0;  // errno, for EAI_SYSTEM
    addrinfo* addresses = nullptr;
    ~Lookup() {
        if (addresses != nullptr) freeaddrinfo(addresses);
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
        hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        lookup->resolved = getaddrinfo(host.c_str(), port.c_str(), &hints, &lookup->addresses);
        lookup->error = errno;
    };
    return RunBounded(work, start, kConnectLimitMs);
}

// Watches a new connection for `ms` of the program's clock: true when the
// server ends it meanwhile (a close, a reset), with what it sent before in
// *sent. The bytes are only peeked at, so a good connection loses none, and
// it costs only the watch: a server does not end a connection it serves, and
// the unit behind it never speaks unasked, so a good connection is quiet.
// The watch sleeps on the program's clock between its looks, as every
// settling wait does, so that it passes with that clock.
bool ServerEndsConnection(int socket, uint32_t ms, std::string* sent) {
    const uint32_t start = platform::GetTickCount();
    for (;;) {
        pollfd ended = {socket, POLLRDHUP, 0};  // POLLHUP and POLLERR come unasked
        const int n = ::poll(&ended, 1, kRefusalLookMs);
        if (n > 0) break;
        if (n < 0 && errno != EINTR) return false;  // the event wait meets it again
        if (platform::GetTickCount() - start >= ms) return false;
        platform::Sleep(kRefusalSliceMs);
    }
    char buffer[512];
    const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) sent->assign(buffer, static_cast<size_t>(n));
    return true;
}

class TcpTransport final : public Transport {
public:
    ~TcpTransport() override { Release(); }

    PortError Open(const std::string& device, const Dcb& dcb) override;
    bool IsOpen() const override { return m_socket >= 0; }
    PortError Close() override;
    PortError ReadStatus(PortStatus* status) override;
    PortError WaitForEvent(uint32_t ms, PortWait* outcome) override;
    PortError WaitForWake(uint32_t ms, bool* woken) override;
    void EndWaits() override {}  // poll leaves nothing in flight
    PortError Wake() override;
    PortError Read(uint8_t* buffer, uint32_t length, uint32_t* count) override;
    uint32_t ReceiveCount() override;
    // A socket takes what fits in its send buffer: no limit of its own.
    uint32_t LargestWrite() const override { return UINT32_MAX; }
    PortError Write(const uint8_t* buffer, uint32_t length, uint32_t* count, const WhileWaiting& whileWaiting,
                    int intervalMs, bool* gaveUp) override;
    PortError WaitWritable(const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp) override;
    PortError OutputQueued(uint32_t* queued) override;
    // Once the socket's queue is empty the peer has every byte.
    PortError DrainOutput() override { return kPortOk; }
    // The server and its device may still hold bytes after the socket's queue.
    bool IsPseudoTerminal() const override { return false; }
    PortError DiscardInput() override;

private:
    void Release() {
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
        if (m_wake >= 0) ::close(m_wake);
        m_wake = -1;
    }
    PortError Connect(const std::string& device);
    // A connection the server ends at once is refused (in use, its device
    // held): said in the server's terms.
    PortError RefuseIfServerEnds(const std::string& device, uint32_t connectMs);
    // Bytes have come, or the peer has closed or reset the connection.
    PortError ArrivalOrGone(uint32_t ms, bool woken, PortWait* outcome);

    int m_socket = -1;
    int m_wake = -1;
};

}  // namespace

std::unique_ptr<Transport> MakeTcpTransport() { return std::make_unique<TcpTransport>(); }

PortError BadNetAddressError() { return HostError(EINVAL); }

PortError ConnectGivenUpError() { return HostError(EINTR); }

PortError TcpTransport::Open(const std::string& device, const Dcb&) {
    if (m_socket >= 0) return HostError(EBUSY);
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    PortError error = m_wake < 0 ? Errno() : Connect(device);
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
        return HostError(ETIMEDOUT);
    }
    if (lookup->resolved != 0) {
        TellNetworkProblem(device, UnknownHostReason(device, address.host, gai_strerror(lookup->resolved)));
        return HostError(lookup->resolved == EAI_SYSTEM ? static_cast<uint32_t>(lookup->error) : EHOSTUNREACH);
    }
    const uint32_t connectStart = platform::GetTickCount();
    const PortError error = ConnectTo(lookup->addresses, start, &m_socket);
    if (error != kPortOk) {
        TellNetworkProblem(device, CannotConnectReason(device, std::strerror(static_cast<int>(HostCode(error)))));
        return error;
    }
    return RefuseIfServerEnds(device, platform::GetTickCount() - connectStart);
}

PortError TcpTransport::RefuseIfServerEnds(const std::string& device, uint32_t connectMs) {
    std::string sent;
    if (!ServerEndsConnection(m_socket, RefusalWatchMs(connectMs), &sent)) return kPortOk;
    const ServerRefusal refusal = RefusalOf(device, sent);
    TellNetworkProblem(device, refusal.reason);
    return HostError(refusal.inUse ? EBUSY : ECONNRESET);
}

PortError TcpTransport::Close() {
    if (m_socket < 0) return HostError(EBADF);
    const int closed = ::close(m_socket);
    const PortError error = closed != 0 ? Errno() : kPortOk;
    m_socket = -1;
    Release();
    return error;
}

uint32_t TcpTransport::ReceiveCount() {
    int queued = 0;
    if (ioctl(m_socket, FIONREAD, &queued) != 0) return 0;
    return static_cast<uint32_t>(std::max(queued, 0));
}

PortError TcpTransport::ReadStatus(PortStatus* status) {
    int queued = 0;
    if (ioctl(m_socket, FIONREAD, &queued) != 0) return Errno();
    status->waiting = static_cast<uint32_t>(std::max(queued, 0));
    status->errorFlags = 0;  // a raw connection carries no line errors
    return kPortOk;
}

PortError TcpTransport::WaitForEvent(uint32_t ms, PortWait* outcome) {
    if (m_lostEvent.StillLost([this] { return ReceiveCount(); })) return WaitAfterLostEvent(ms, outcome);
    const uint32_t limit = m_lostEvent.WaitLimit(ms);
    for (;;) {
        pollfd fds[2] = {{m_socket, POLLIN | POLLRDHUP, 0}, {m_wake, POLLIN, 0}};
        const int n = ::poll(fds, 2, static_cast<int>(limit));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Errno();
        }
        const bool woken = (fds[1].revents & POLLIN) != 0;
        if (woken) DrainWake(m_wake);
        if (fds[0].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) {
            return ArrivalOrGone(ms, woken, outcome);
        }
        *outcome = woken ? PortWait::Woken : PortWait::TimedOut;
        return kPortOk;
    }
}

PortError TcpTransport::ArrivalOrGone(uint32_t ms, bool woken, PortWait* outcome) {
    // What the peer sent before it closed is taken first; then the
    // connection's end is the line's.
    if (ReceiveCount() == 0) {
        const PortError error = SocketError(m_socket);
        return error != kPortOk ? error : HostError(ECONNRESET);
    }
    if (!woken) return EventCame(ms, outcome);
    *outcome = m_lostEvent.Lose([this] { return ReceiveCount(); }) ? PortWait::Woken : PortWait::Event;
    return kPortOk;
}

PortError TcpTransport::WaitForWake(uint32_t ms, bool* woken) { return WaitForWakeOn(m_wake, ms, woken); }

PortError TcpTransport::Wake() { return SignalWake(m_wake); }

PortError TcpTransport::Read(uint8_t* buffer, uint32_t length, uint32_t* count) {
    *count = 0;
    const ssize_t n = ::recv(m_socket, buffer, length, MSG_DONTWAIT);
    if (n > 0) *count = static_cast<uint32_t>(n);
    // The end of the connection (0) is the event wait's to report.
    if (n >= 0 || errno == EAGAIN || errno == EINTR) return kPortOk;
    return Errno();
}

PortError TcpTransport::Write(const uint8_t* buffer, uint32_t length, uint32_t* count, const WhileWaiting&, int,
                              bool* gaveUp) {
    *count = 0;
    *gaveUp = false;
    for (;;) {
        const ssize_t n = ::send(m_socket, buffer, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            *count = static_cast<uint32_t>(n);
            return kPortOk;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return kPortOk;  // the send buffer is full
        return n == 0 ? HostError(EIO) : Errno();
    }
}

PortError TcpTransport::WaitWritable(const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp) {
    return WaitUntilWritable(m_socket, whileWaiting, intervalMs, gaveUp, [](int socket, short) {
        const PortError error = SocketError(socket);
        return error != kPortOk ? error : HostError(ECONNRESET);
    });
}

PortError TcpTransport::OutputQueued(uint32_t* queued) {
    *queued = 0;
    int bytes = 0;
    if (ioctl(m_socket, SIOCOUTQ, &bytes) != 0) return Errno();
    *queued = static_cast<uint32_t>(std::max(bytes, 0));
    return kPortOk;
}

PortError TcpTransport::DiscardInput() {
    uint8_t sink[4096];
    while (m_socket >= 0 && ::recv(m_socket, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    return kPortOk;
}
