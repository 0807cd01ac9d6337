#pragma once
// The line the unit serves: the master side of a pseudo-terminal, or a given
// serial device.
//
// On a pty the unit keeps a slave descriptor of its own open for its whole
// run. Without it the master would report a hang-up whenever the tool has the
// slave closed (before it first opens it, and between two sessions), and the
// slave's settings and exclusivity would not be ours to reset. Whether the
// tool has the slave open is followed instead with inotify: the open and close
// events of the slave device.
#include <chrono>
#include <string>

namespace sim {

class ServedLine {
public:
    enum class PeerChange { None, Opened, Closed };

    ServedLine() = default;
    ~ServedLine();
    ServedLine(const ServedLine&) = delete;
    ServedLine& operator=(const ServedLine&) = delete;

    // A new pty with its slave in raw mode; `linkPath` (optional) becomes a
    // symbolic link to the slave, removed again by Close.
    bool OpenPty(const std::string& linkPath, std::string* error);
    // A serial device in raw 8N1 at 19200 bit/s.
    bool OpenDevice(const std::string& path, std::string* error);
    // Ends the line: on a pty the tool sees a hang-up.
    void Close();
    // Ends the line once what was written to it has reached the tool, or
    // `limit` has passed: a pty's hang-up drops the bytes the tool has not
    // read yet, so closing at once would take back bytes already sent.
    void CloseWhenDelivered(std::chrono::milliseconds limit);

    int Fd() const { return m_fd; }
    // The path the tool opens.
    const std::string& Path() const { return m_path; }
    // The inotify descriptor that reports the tool's opens and closes (pty only, else -1).
    int WatchFd() const { return m_watch; }
    // Reads the pending watch events. Closed: the last descriptor of the tool
    // side has gone, after one had been open.
    PeerChange ReadWatch();
    bool PeerOpen() const { return m_peerOpens > 0; }
    // How often the tool side has opened the line (its first descriptor)
    // and closed it again (its last), as the watch events have said so far.
    unsigned Sessions() const { return m_sessions; }
    unsigned SessionsEnded() const { return m_sessionsEnded; }

private:
    bool StartWatch(std::string* error);
    // Whether bytes written are still on their way to the tool.
    bool Undelivered();

    int m_fd = -1;
    int m_heldSlave = -1;
    int m_watch = -1;
    int m_peerOpens = 0;
    unsigned m_sessions = 0;
    unsigned m_sessionsEnded = 0;
    std::string m_path;
    std::string m_link;
};

}  // namespace sim
