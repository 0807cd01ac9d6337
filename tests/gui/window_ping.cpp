/*
 * Measures how long a window's client takes to answer a ping, over an X connection of its own. The
 * constructor looks up the atoms and starts listening on the root window; each ping then sends one
 * message and reads events until IsAnswer accepts one or the limit passes. Events that don't match
 * are dropped. If the connection failed, pings return nothing at once.
 */
#include "window_ping.h"

#include <X11/Xlib.h>

#include <poll.h>

#include <cstdlib>

namespace guitest {

WindowPinger::WindowPinger(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
    if (m_display == nullptr) return;
    m_root = XDefaultRootWindow(m_display);
    m_protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
    m_ping = XInternAtom(m_display, "_NET_WM_PING", False);
    // The answer goes to the root window for whoever watches its children
    // (a window manager takes the redirection; without one, this watcher).
    XSelectInput(m_display, m_root, SubstructureNotifyMask);
    // Waits until the server has handled the selection, so it is in force before the first ping
    // goes out.
    XSync(m_display, False);
}

WindowPinger::~WindowPinger() {
    if (m_display != nullptr) XCloseDisplay(m_display);
}

// The answer is addressed to the root window, so the pinged window is recognised by data.l[2].
bool WindowPinger::IsAnswer(const void* raw, unsigned long window, long serial) const {
    const auto& event = *static_cast<const XEvent*>(raw);
    if (event.type != ClientMessage) return false;
    const XClientMessageEvent& message = event.xclient;
    return message.window == m_root && message.message_type == m_protocols && message.format == 32 &&
           static_cast<unsigned long>(message.data.l[0]) == m_ping && message.data.l[1] == serial &&
           static_cast<unsigned long>(message.data.l[2]) == window;
}

std::optional<std::chrono::microseconds> WindowPinger::Ping(const std::string& windowId,
                                                            std::chrono::milliseconds limit) {
    if (m_display == nullptr) return std::nullopt;
    const unsigned long window = std::strtoul(windowId.c_str(), nullptr, 10);
    // A late answer to ping 1 that arrives during ping 2 carries 1, not 2, and is skipped.
    const long serial = ++m_serial;
    XEvent ping{};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = window;
    ping.xclient.message_type = m_protocols;
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = static_cast<long>(m_ping);
    ping.xclient.data.l[1] = serial;
    ping.xclient.data.l[2] = static_cast<long>(window);
    const auto sent = std::chrono::steady_clock::now();
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events it selected.
    XSendEvent(m_display, window, False, NoEventMask, &ping);
    XFlush(m_display);

    const auto deadline = sent + limit;
    for (;;) {
        // Xlib may already hold events in its own queue, where poll on the socket would not see
        // them, so the queue is emptied before waiting.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (IsAnswer(&event, window, serial)) {
                return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent);
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // The cast drops fractions: with 7.9 ms left, 7 + 1 makes poll wait 8 ms rather than wake
        // early and give up.
        pollfd in = {XConnectionNumber(m_display), POLLIN, 0};
        ::poll(&in, 1, static_cast<int>(left.count()) + 1);
    }
}

}  // namespace guitest
