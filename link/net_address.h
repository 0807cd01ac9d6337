#pragma once
// The address in the name of a port over the network, SCHEME://HOST:PORT:
// HOST a name, an IPv4 address or an IPv6 address in brackets, PORT a
// number from 1 to 65535, nothing after it. A name that is not of this form
// is refused with its reason in words, before anything is opened.
#include <cstdint>
#include <string>
#include <string_view>

struct NetAddress {
    bool valid = false;
    std::string host;  // without the brackets of an IPv6 address
    uint16_t port = 0;
    // Not valid: "tcp://unit: no port; write tcp://HOST:PORT".
    std::string problem;
};

// `portName` in full ("tcp://lab-7:4001"), `scheme` its scheme ("tcp").
NetAddress ParseNetAddress(std::string_view portName, std::string_view scheme);
