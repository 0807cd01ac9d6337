#pragma once
// A SerialLink on a real port over a pty, for tests that need bytes to travel.
#include <memory>

#include "app/tr-mx8qn-l_tool.h"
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

struct LinkOnPty {
    LinkOnPty();
    ~LinkOnPty();
    PtyPeer peer;
    Ctrmx8qnl_toolApp app;
    std::unique_ptr<SerialPort> port;
};

// Opens `port` on `path` at 19200 8N1 with the link's receive callback.
void ConfigureForLink(SerialPort& port, const std::string& path, SerialLink& link);
