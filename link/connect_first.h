#pragma once
// The connect of a port over the network on every host: the host's
// addresses tried in turn (a name may have an IPv6 and an IPv4 address),
// the first that answers kept. The connect's limit covers all of them, and
// a request to end gives up the rest.
#include "link/port_error.h"
#include "link/transport_factory.h"

// `Address` is the host's addrinfo; `open(a, &socket)` makes a socket for
// `a`, `connect(socket, a)` connects and tunes it, `close(socket)` lets a
// failed one go. A connected socket in *connected, or the error of the last
// try (`none` when there was no address to try).
template <class Address, class Socket, class Open, class Connect, class Close>
PortError ConnectFirst(const Address* addresses, PortError none, PortError timedOut, Socket* connected, Open open,
                       Connect connect, Close close) {
    PortError error = none;
    for (const Address* a = addresses; a != nullptr; a = a->ai_next) {
        Socket socket{};
        error = open(a, &socket);
        if (error != kPortOk) continue;
        error = connect(socket, a);
        if (error == kPortOk) {
            *connected = socket;
            return kPortOk;
        }
        close(socket);
        if (error == timedOut || error == ConnectGivenUpError()) break;
    }
    return error;
}
