/*
 * Takes a network port's name apart into host and port number, or says in words why it cannot.
 * ParseNetAddress drops the scheme, SplitHostPort finds the two parts as views into the name, and
 * PortNumber checks the digits. The first check that fails decides the reason, which Refused wraps
 * with the form to write.
 */
#include "link/net_address.h"

#include <algorithm>
#include <cctype>

namespace {

NetAddress Refused(std::string_view portName, std::string_view scheme, const std::string& reason) {
    NetAddress address;
    address.problem = std::string(portName) + ": " + reason + "; write " + std::string(scheme) + "://HOST:PORT";
    return address;
}

bool NameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

bool Ipv6Character(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

// The port's number, 0 for anything but 1 to 65535 written in digits.
uint16_t PortNumber(std::string_view digits) {
    // Five digits at most keep the sum below 100000, so it cannot overflow. Leading zeros count as
    // digits: 00080 is 80, 000080 is refused.
    if (digits.empty() || digits.size() > 5) return 0;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    unsigned long value = 0;
    for (const char c : digits) value = value * 10 + static_cast<unsigned long>(c - '0');
    return value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

// Splits "HOST:PORT" or "[IPv6]:PORT"; an empty reason when it is one of them.
std::string SplitHostPort(std::string_view rest, std::string_view* host, std::string_view* port) {
    size_t colon = 0;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) return "an IPv6 address without its closing ]";
        *host = rest.substr(1, close - 1);
        if (host->empty() || !std::all_of(host->begin(), host->end(), Ipv6Character) ||
            host->find(':') == std::string_view::npos) {
            return "not an IPv6 address in brackets";
        }
        // Must come before the next check, which reads the character after the bracket.
        if (close + 1 == rest.size()) return "no port";
        if (rest[close + 1] != ':') return "only :PORT may follow the brackets";
        colon = close + 1;
    } else {
        // Searching from the end leaves any earlier colon in the host: ::1:4001 splits into ::1
        // and 4001, and is then told to use brackets.
        colon = rest.rfind(':');
        if (colon == std::string_view::npos) return "no port";
        *host = rest.substr(0, colon);
        if (host->find(':') != std::string_view::npos) return "an IPv6 address goes in brackets";
        if (host->empty()) return "no host";
        if (!std::all_of(host->begin(), host->end(), NameCharacter)) return "not a host name or address";
    }
    *port = rest.substr(colon + 1);
    return {};
}

}  // namespace

NetAddress ParseNetAddress(std::string_view portName, std::string_view scheme) {
    // Skips the scheme and its "://", six characters for tcp, without comparing them, so the
    // caller must pass the scheme the name has. The min keeps substr from throwing on a shorter
    // name.
    const std::string_view rest = portName.substr(std::min(portName.size(), scheme.size() + 3));
    if (rest.empty()) return Refused(portName, scheme, "no host");
    if (rest.find('/') != std::string_view::npos) return Refused(portName, scheme, "nothing may follow the port");
    std::string_view host;
    std::string_view port;
    if (std::string reason = SplitHostPort(rest, &host, &port); !reason.empty()) {
        return Refused(portName, scheme, reason);
    }
    const uint16_t number = PortNumber(port);
    // An empty port, as in lab-7: with nothing after the colon, also ends here.
    if (number == 0) return Refused(portName, scheme, "the port is a number from 1 to 65535");
    NetAddress address;
    address.valid = true;
    address.host = std::string(host);
    address.port = number;
    return address;
}
