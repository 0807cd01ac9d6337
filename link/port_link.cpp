#include "link/port_link.h"

#include "link/network_problems.h"
#include "link/serial_port.h"
#include "link/transport_factory.h"

PortLink::PortLink() = default;

PortLink::~PortLink() { Close(); }

PortError PortLink::Open(int portNumber, const std::string& devicePath) {
    Close();
    m_ownedPort = std::make_unique<SerialPort>();
    SerialPort& port = *m_ownedPort;
    port.m_portNumber = portNumber;
    port.m_devicePath = devicePath;
    m_portName = devicePath.empty() ? "COM" + std::to_string(portNumber) : devicePath;
    port.m_baudRate = 19200;
    port.m_parity = 0;
    port.m_stopBits = 0;
    port.m_flowControl = 0;
    port.m_userData = static_cast<SerialLink*>(this);
    port.m_callback = &SerialLink::OnSerialReceive;
    AttachPort(&port);
    if (port.Open() == 1) return kPortOk;
    const PortError failure = HostError(port.LastError());
    m_port = nullptr;
    m_ownedPort.reset();
    return failure;
}

bool PortLink::CanReconnect() const { return m_ownedPort && m_ownedPort->CanReconnect(); }

PortError PortLink::Reconnect(std::string* problem) {
    problem->clear();
    if (!m_ownedPort) {
        *problem = m_portName + ": not open";
        return PortNotOpenError();
    }
    SerialPort& port = *m_ownedPort;
    // The new connection starts with no failure; a failed try keeps the
    // first. Taken while no monitor thread runs, so that none notes a
    // failure of the old connection into the new one's.
    std::string failure;
    if (port.Reopen([this, &failure] { failure = TakeLineFailure(); }) == 1) return kPortOk;
    KeepLineFailure(failure);
    // A port over the network has noted its reason; anything else says the system's text.
    *problem = NetworkProblem(port.DeviceName());
    if (problem->empty()) *problem = port.DeviceName() + ": " + port.ErrorText();
    return HostError(port.LastError());
}

void PortLink::Close() {
    if (!m_ownedPort) return;
    m_ownedPort->Close();  // its result changes nothing: the port is released either way
    m_port = nullptr;      // the line's failure, if any, stays readable
    m_ownedPort.reset();
}
