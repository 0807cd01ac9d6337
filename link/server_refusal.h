#pragma once
// A serial device server that cannot serve a new client still accepts its
// connection, says why in a line and closes it: ser2net sends "Port already
// in use" while another client has the port, "Device open failure: ..." when
// its device cannot be opened (held by another program through its lock). A
// new connection is therefore watched for a moment at open: one the server
// ends in that moment is refused, in the server's terms, and nothing is sent
// on it. The watch takes no byte: what a server sends on a good connection
// (the Telnet negotiation of an RFC 2217 accepter) stays for the reader.
#include <cstdint>
#include <string>
#include <string_view>

// How long a new connection is watched: the server's refusal follows its
// accept, which the connect saw about one round trip earlier; thrice the
// connect's time covers that round trip with room, with a floor for a busy
// host and a ceiling that keeps an open quick.
uint32_t RefusalWatchMs(uint32_t connectMs);

struct ServerRefusal {
    bool inUse = false;  // the port is served to another client or its device is held
    std::string reason;  // one line naming the port
};

// True when what a server has sent holds one of its known refusals, whole:
// a host that tells a peer's close only once its bytes are read (Winsock
// under Wine) knows the refusal from the words alone.
bool SaysRefusal(std::string_view sent);

// The refusal of a connection to `portName` that the server ended during
// the watch, from the bytes it sent before (none: closed before any byte).
ServerRefusal RefusalOf(const std::string& portName, std::string_view sent);
