/*
 * Answers a pty from a background thread that lives as long as the object: it records the bytes
 * that come and uses up one scripted reply per carriage return. The test's thread shares script
 * and record with it under one mutex.
 */
#include "support/scripted_peer.h"

ScriptedPeer::ScriptedPeer(PtyPeer& pty) : m_pty(pty), m_thread([this] { Run(); }) {}

ScriptedPeer::~ScriptedPeer() {
    // Seen between waits of 20 ms; the join must come while the pty still exists.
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
    while (!m_stop) {
        const std::vector<uint8_t> bytes = m_pty.ReceiveAvailable(std::chrono::milliseconds(20));
        if (!bytes.empty()) OnBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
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
            // A line that finds the script empty stays unanswered; a reply queued later goes to
            // the next line.
            if (m_replies.empty()) continue;
            reply = std::move(m_replies.front());
            m_replies.pop_front();
        }
        // Sent with the lock released, since Send can wait on a full pty.
        if (reply) m_pty.Send(*reply);
    }
}
