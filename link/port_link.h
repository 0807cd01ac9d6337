#pragma once
// A SerialLink with a port of its own: opened at the unit's line settings
// (19200 bit/s, 8 data bits, no parity, one stop bit, no handshake) and
// released on Close. What a unit session talks through, and what the link's
// own tests and benchmarks open on a pty.
#include <memory>
#include <string>

#include "link/port_error.h"
#include "link/serial_link.h"

class SerialPort;

class PortLink : public SerialLink {
public:
    PortLink();
    ~PortLink();
    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    // Opens COM<portNumber>, or `devicePath` instead when it is not empty;
    // else the failure the port recorded (its LastError).
    PortError Open(int portNumber, const std::string& devicePath);
    // Closes and releases the port once its monitor thread has ended;
    // nothing when none is open.
    void Close();
    bool IsOpen() const { return m_ownedPort != nullptr; }
    // The open port's connection can be made again once its line is gone
    // (a port over the network; SerialPort::CanReconnect).
    bool CanReconnect() const;
    // Connects the port again, named and set as before, after its line was
    // found gone: kPortOk with the line whole again, else the failure, said
    // in one line in *problem ("tcp://lab-7:4001: cannot connect (Connection
    // refused)"), and the line's first failure kept for LineFailure.
    PortError Reconnect(std::string* problem);
    // The port as it was named to Open: "COM<n>", or the device path.
    const std::string& PortName() const { return m_portName; }

private:
    std::unique_ptr<SerialPort> m_ownedPort;
    std::string m_portName;
};
