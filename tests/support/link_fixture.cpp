/*
 * Sets up the port without opening it; the link travels as the callback's user data.
 */
#include "support/link_fixture.h"

void ConfigureForLink(SerialPort& port, const std::string& path, SerialLink& link) {
    port.m_devicePath = path;
    port.m_baudRate = 19200;
    port.m_parity = 0;
    port.m_stopBits = 0;
    port.m_flowControl = 0;
    port.m_userData = &link;
    port.m_callback = &SerialLink::OnSerialReceive;
}
