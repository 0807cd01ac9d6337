#pragma once
// The unit's side of a pty, played by a thread: it collects every byte the
// tool sends and answers each line (bytes up to CR) with the next reply of
// its script.
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/pty_peer.h"

class ScriptedPeer {
public:
    explicit ScriptedPeer(PtyPeer& pty);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // The reply to the next line not yet answered; nullopt: no answer to it.
    void Reply(std::optional<std::string> reply);
    // Everything received so far.
    std::string Received();
    // Waits (real time, bounded) until `count` bytes have come.
    bool WaitForBytes(size_t count);

private:
    void Run();
    void OnBytes(const char* data, size_t length);

    PtyPeer& m_pty;
    std::mutex m_lock;
    std::string m_received;
    size_t m_linesSeen = 0;
    std::deque<std::optional<std::string>> m_replies;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
