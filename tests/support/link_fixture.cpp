#include "support/link_fixture.h"

#include <gtest/gtest.h>

void ConfigureForLink(SerialPort& port, const std::string& path, SerialLink& link) {
    port.m_devicePath = path;
    port.m_baudRate = 19200;
    port.m_parity = 0;
    port.m_stopBits = 0;
    port.m_flowControl = 0;
    port.m_userData = &link;
    port.m_callback = &SerialLink::OnSerialReceive;
}

LinkOnPty::LinkOnPty() : port(std::make_unique<SerialPort>()) {
    ConfigureForLink(*port, peer.SlavePath(), app);
    app.AttachPort(port.get());
    EXPECT_EQ(port->Open(), 1) << port->ErrorText();
}

LinkOnPty::~LinkOnPty() {
    if (port) port->Close();  // a test may have closed and released it as the application does
    app.m_port = nullptr;
}
