/*
 * Sorts a port name by its scheme in ChooseTransport, which opens nothing and reports a bad name
 * through the returned choice; a caller passes the kind of a successful choice on to
 * MakeTransport. The two share no state, so the kind alone links them.
 */
#include "link/transport_factory.h"

#include <algorithm>
#include <cctype>

#include "link/net_address.h"

namespace {

bool SchemeCharacter(char c) {
    // std::isalnum is undefined for a negative char, which a non-ASCII byte in a name can be.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || c == '+' || c == '-' || c == '.';
}

TransportChoice Refused(const std::string& portName, std::string_view scheme) {
    TransportChoice choice;
    choice.error = UnknownPortKindError();
    choice.refusal = portName + ": unknown kind of port " + std::string(scheme) +
                     "://; name a serial device (a device path, COMn or usb:...)";
    return choice;
}

#if !defined(_WIN32)
TransportChoice ChooseNetwork(const std::string& portName, std::string_view scheme, TransportKind kind) {
    const NetAddress address = ParseNetAddress(portName, scheme);
    if (address.valid) return {true, kind, kPortOk, {}};
    TransportChoice choice;
    choice.error = BadNetAddressError();
    choice.refusal = address.problem;
    return choice;
}
#endif

}  // namespace

std::string_view SchemeOf(std::string_view portName) {
    const size_t end = portName.find("://");
    if (end == std::string_view::npos || end < 2) return {};
    const std::string_view scheme = portName.substr(0, end);
    if (std::isalpha(static_cast<unsigned char>(scheme[0])) == 0) return {};
    return std::all_of(scheme.begin(), scheme.end(), SchemeCharacter) ? scheme : std::string_view{};
}

TransportChoice ChooseTransport(const std::string& portName) {
    const std::string_view scheme = SchemeOf(portName);
    if (scheme.empty()) return {true, TransportKind::HostSerial, kPortOk, {}};
    // The ports over the network come in here, one branch each: "tcp://"
    // (raw bytes) and "rfc2217://" (Telnet with line control). Windows has
    // no network transport yet: there a tcp:// name is still refused as an
    // unknown kind of port.
#if !defined(_WIN32)
    if (scheme == "tcp") return ChooseNetwork(portName, scheme, TransportKind::Tcp);
    if (scheme == "rfc2217") return ChooseNetwork(portName, scheme, TransportKind::Rfc2217);
#endif
    return Refused(portName, scheme);
}

std::unique_ptr<Transport> MakeTransport(TransportKind kind) {
    switch (kind) {
    case TransportKind::HostSerial:
        break;
    // Where _WIN32 is defined these kinds end in the host serial transport, but ChooseTransport
    // never picks them there.
    case TransportKind::Tcp:
    case TransportKind::Rfc2217:
#if !defined(_WIN32)
        return kind == TransportKind::Tcp ? MakeTcpTransport() : MakeRfc2217Transport(MakeTcpTransport());
#else
        break;
#endif
    }
    return MakeHostSerialTransport();
}
