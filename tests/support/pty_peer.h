#pragma once
// The far end of a real pseudo-terminal: the port under test opens the slave
// path, the test reads and writes the master as the unit would.
//
// Under Wine (pty_peer_win32.cpp) the pty is made on the Linux side by
// tests/support/pty_broker.py, which names its slave as a COM port of the
// Wine prefix and relays the master over a local socket: SlavePath() is
// then \\.\COMn, and the port under test is the Win32 port on a real tty.
// MasterFd and SlaveSettings are defined on Linux only, for the tests of the
// POSIX port.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct termios;

class PtyPeer {
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }
    bool IsOpen() const;

    void Send(const std::vector<uint8_t>& bytes);
    void Send(const std::string& text);
    // Reads exactly `count` bytes, or what came within `limit`.
    std::vector<uint8_t> Receive(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // What has come, waiting at most `wait` for the first byte.
    std::vector<uint8_t> ReceiveAvailable(std::chrono::milliseconds wait);
    // Bytes that arrive within `quiet` of each other, until none comes.
    std::vector<uint8_t> Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
    // Closes the master: the port sees a hang-up.
    void HangUp();
    // Linux: the master's descriptor, and the slave's line settings as the
    // peer sees them (include <termios.h>).
    int MasterFd() const;
    termios SlaveSettings() const;

private:
    int m_master = -1;  // Linux: the master; Windows: the socket to the broker
    std::string m_slavePath;
};

// Waits until `condition` holds or `limit` has passed (real time; for
// asynchronous arrivals over the pty, never for time limits of the code).
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

std::vector<uint8_t> Bytes(const std::string& text);
