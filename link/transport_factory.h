#pragma once
// Which transport carries a port's bytes, chosen from the port's name when
// the port opens (the name as SerialPort::DeviceName gives it: a COMn
// already mapped to its device, a usb: name to the device it stands for).
//
// A name of the form SCHEME://... names a kind of port by its scheme, and
// a scheme no transport serves is refused before anything is opened. Any
// other name is the host's serial device: a tty on Linux, a COM device on
// Windows. (A scheme has two letters at least, so that a Windows drive,
// "C://...", stays a path.)
#include <memory>
#include <string>
#include <string_view>

#include "link/port_error.h"
#include "link/transport.h"

enum class TransportKind {
    HostSerial,  // the host's serial device: a tty, a COM device
    Tcp,         // tcp://HOST:PORT, a raw TCP connection
    Rfc2217,     // rfc2217://HOST:PORT, Telnet with line control over such a connection
};

// What a port's name asks for: a kind of transport, or why none serves it.
struct TransportChoice {
    bool chosen = false;
    TransportKind kind = TransportKind::HostSerial;
    // Not chosen: the host's code for the port's error record, and the
    // reason in words ("foo://unit: unknown kind of port foo://; name a serial device ...").
    PortError error = kPortOk;
    std::string refusal;
};
TransportChoice ChooseTransport(const std::string& portName);

// The scheme of a name of the form SCHEME://... ("tcp"), empty for any other name.
std::string_view SchemeOf(std::string_view portName);

// A new transport of `kind`, not yet open.
std::unique_ptr<Transport> MakeTransport(TransportKind kind);

// The host's side of the table, in its own file: its serial device
// (tty_transport_linux.cpp, com_transport_win32.cpp), and its error codes
// for a name no transport serves and for a port closed while not open.
std::unique_ptr<Transport> MakeHostSerialTransport();
PortError UnknownPortKindError();
PortError PortNotOpenError();

// The raw TCP connection of a tcp:// port (tcp_transport_linux.cpp,
// tcp_transport_win32.cpp), and
// the host's code for a tcp:// name whose address is not of the form
// HOST:PORT.
std::unique_ptr<Transport> MakeTcpTransport();
PortError BadNetAddressError();
// The host's code for a connect (or a server's first answers) given up
// because the program was asked to end (Ctrl+C).
PortError ConnectGivenUpError();

// An rfc2217:// port's transport over `connection`, a raw TCP transport not
// yet open (rfc2217_transport.cpp, the same on every host).
std::unique_ptr<Transport> MakeRfc2217Transport(std::unique_ptr<Transport> connection);
