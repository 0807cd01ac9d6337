#include "support/scripted_peer.h"

#include <poll.h>
#include <unistd.h>

ScriptedPeer::ScriptedPeer(PtyPeer& pty) : m_pty(pty), m_thread([this] { Run(); }) {}

ScriptedPeer::~ScriptedPeer() {
    m_stop = true;
    m_thread.join();
}

void ScriptedPeer::Reply(std::optional<std::string> reply) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_replies.push_back(std::move(reply));
}

std::string ScriptedPeer::Received() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_received;
}

bool ScriptedPeer::WaitForBytes(size_t count) {
    return Eventually([&] { return Received().size() >= count; });
}

void ScriptedPeer::Run() {
    char buffer[4096];
    while (!m_stop) {
        pollfd in = {m_pty.MasterFd(), POLLIN, 0};
        if (::poll(&in, 1, 20) <= 0 || (in.revents & POLLIN) == 0) continue;
        const ssize_t n = ::read(m_pty.MasterFd(), buffer, sizeof buffer);
        if (n > 0) OnBytes(buffer, static_cast<size_t>(n));
    }
}

void ScriptedPeer::OnBytes(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        std::optional<std::string> reply;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_received.push_back(data[i]);
            if (data[i] != '\r') continue;
            ++m_linesSeen;
            if (m_replies.empty()) continue;
            reply = std::move(m_replies.front());
            m_replies.pop_front();
        }
        if (reply) m_pty.Send(*reply);
    }
}
