#pragma once
// A SerialLink on a real port over a pty, for tests that need bytes to travel.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "link/port_link.h"
#include "link/serial_link.h"
#include "link/serial_port.h"
#include "platform/tick.h"
#include "support/pty_peer.h"

// Real time for waits, but the pauses of the program (Close's guard for
// bytes still leaving) taken at once: the tests that open a port should not
// each pay for them.
class QuickCloseClock final : public platform::TickClock {
public:
    QuickCloseClock() { m_previous = platform::SetClock(this); }
    ~QuickCloseClock() override { platform::SetClock(m_previous); }
    uint32_t Now() override { return Real().Now(); }
    void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms) override {
        Real().WaitFor(cv, lock, ms);
    }
    void Sleep(uint32_t) override {}

private:
    static platform::TickClock& Real() { return platform::SystemClock(); }
    platform::TickClock* m_previous = nullptr;
};

// Opens `port` on `path` at 19200 8N1 with the link's receive callback.
void ConfigureForLink(SerialPort& port, const std::string& path, SerialLink& link);

// A link by itself (its destructor is the base's to call otherwise).
class PlainLink final : public SerialLink {};

// `Session` (a SerialLink, or the application for the window's tests) with
// its port open on the near end of a pty.
template <class Session>
struct SessionOnPty {
    SessionOnPty() : port(std::make_unique<SerialPort>()) {
        ConfigureForLink(*port, peer.SlavePath(), session);
        session.AttachPort(port.get());
        EXPECT_EQ(port->Open(), 1) << port->ErrorText();
    }
    ~SessionOnPty() {
        if (port) port->Close();  // a test may have closed and released it as the application does
        session.m_port = nullptr;
    }
    PtyPeer peer;
    Session session;
    std::unique_ptr<SerialPort> port;
};

using LinkOnPty = SessionOnPty<PlainLink>;
