#pragma once
// One unit on one port: the port with its monitor thread, the receive ring
// and the link operations on it (the SerialLink), and the execute lock that
// admits one command at a time. Whoever talks to a unit is handed its
// session: the window's application owns one, the console one per port.
#include <memory>
#include <string>

#include "app/execute_lock.h"
#include "link/serial_link.h"

class SerialPort;

class UnitSession : public SerialLink {
public:
    UnitSession();
    ~UnitSession();
    UnitSession(const UnitSession&) = delete;
    UnitSession& operator=(const UnitSession&) = delete;

    // Opens COM<portNumber>, or `devicePath` instead when it is not empty,
    // at the unit's line settings (19200 bit/s, 8 data bits, no parity, one
    // stop bit, no handshake); false when it cannot be opened.
    bool Open(int portNumber, const std::string& devicePath);
    // Closes and releases the port once its monitor thread has ended;
    // nothing when none is open.
    void Close();
    bool IsOpen() const { return m_ownedPort != nullptr; }

    ExecuteLock m_executeLock;

private:
    std::unique_ptr<SerialPort> m_ownedPort;
};
