#pragma once
// The far end of a real pseudo-terminal: the port under test opens the slave
// path, the test reads and writes the master as the unit would.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <termios.h>
#include <vector>

class PtyPeer {
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }
    int MasterFd() const { return m_master; }

    void Send(const std::vector<uint8_t>& bytes);
    void Send(const std::string& text);
    // Reads exactly `count` bytes, or what came within `limit`.
    std::vector<uint8_t> Receive(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Bytes that arrive within `quiet` of each other, until none comes.
    std::vector<uint8_t> Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
    // The slave's line settings as the peer sees them.
    termios SlaveSettings() const;
    // Closes the master: the port sees a hang-up.
    void HangUp();

private:
    int m_master = -1;
    std::string m_slavePath;
};

// Waits until `condition` holds or `limit` has passed (real time; for
// asynchronous arrivals over the pty, never for time limits of the code).
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

std::vector<uint8_t> Bytes(const std::string& text);
