#pragma once
// The question a desktop asks a window to find out whether it still handles
// its events: a _NET_WM_PING client message, which the window's toolkit
// answers from its event loop by sending the message back to the root
// window. A window that does not answer for a few seconds is the one a
// desktop greys out as "not responding".
#include <chrono>
#include <optional>
#include <string>

typedef struct _XDisplay Display;

namespace guitest {

class WindowPinger {
public:
    // Its own connection to `display` (":99"); not usable when that fails.
    explicit WindowPinger(const std::string& display);
    ~WindowPinger();
    WindowPinger(const WindowPinger&) = delete;
    WindowPinger& operator=(const WindowPinger&) = delete;

    bool Usable() const { return m_display != nullptr; }
    // Pings `window` (an X window id as xdotool prints it) and waits for its
    // answer at most `limit`: the time the answer took, nothing when none came.
    std::optional<std::chrono::microseconds> Ping(const std::string& window, std::chrono::milliseconds limit);

private:
    bool IsAnswer(const void* event, unsigned long window, long serial) const;

    Display* m_display = nullptr;
    unsigned long m_root = 0;
    unsigned long m_protocols = 0;  // WM_PROTOCOLS
    unsigned long m_ping = 0;       // _NET_WM_PING
    long m_serial = 0;              // carried in the timestamp field, to tell answers apart
};

}  // namespace guitest
