/*
 * Plays the far end of a serial line on Linux by holding the master of a pty, whose slave path
 * goes to the port under test. Reads and writes on the master do not block; poll supplies the
 * waits. The three ways of reading differ in when they stop: at a byte count, after one chunk, or
 * once the line falls quiet. HangUp gives the master up early, and a descriptor of -1 marks that
 * state.
 */
#include "support/pty_peer.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <thread>
#include <unistd.h>

PtyPeer::PtyPeer() {
    int slave = -1;
    char name[128] = {};
    if (openpty(&m_master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    m_slavePath = name;
    // The port under test must be the one that opens the device.
    ::close(slave);
    // A full or empty pty then answers EAGAIN, and the waiting is left to poll, where it has a
    // bound.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPeer::~PtyPeer() {
    if (m_master >= 0) ::close(m_master);
}

bool PtyPeer::IsOpen() const { return m_master >= 0; }

int PtyPeer::MasterFd() const { return m_master; }

void PtyPeer::Send(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            // A write may take only part: if 4096 of 6000 bytes go, the next pass offers the other
            // 1904.
            done += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The 100 ms bounds one wait, not the whole send, which returns only once the last
            // byte is taken.
            pollfd out = {m_master, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else {
            throw std::runtime_error("pty write failed");
        }
    }
}

void PtyPeer::Send(const std::string& text) { Send(Bytes(text)); }

std::vector<uint8_t> PtyPeer::Receive(size_t count, std::chrono::milliseconds limit) {
    std::vector<uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    uint8_t buffer[4096];
    while (got.size() < count) {
        // Computed anew on each pass, so that bytes trickling in cannot stretch the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd in = {m_master, POLLIN, 0};
        if (::poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
        // Later bytes stay in the pty for the next call: with 5000 asked for and 4096 read, this
        // is 904.
        const size_t want = std::min(sizeof buffer, count - got.size());
        const ssize_t n = ::read(m_master, buffer, want);
        if (n > 0) got.insert(got.end(), buffer, buffer + n);
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    }
    return got;
}

std::vector<uint8_t> PtyPeer::ReceiveAvailable(std::chrono::milliseconds wait) {
    if (m_master < 0) {
        std::this_thread::sleep_for(wait);  // a hung-up line: nothing ever comes
        return {};
    }
    pollfd in = {m_master, POLLIN, 0};
    if (::poll(&in, 1, static_cast<int>(wait.count())) <= 0 || (in.revents & POLLIN) == 0) return {};
    uint8_t buffer[4096];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>();
}

std::vector<uint8_t> PtyPeer::Drain(std::chrono::milliseconds quiet) {
    std::vector<uint8_t> got;
    uint8_t buffer[4096];
    for (;;) {
        pollfd in = {m_master, POLLIN, 0};
        // The quiet time starts afresh after each chunk, so the total wait grows with the traffic.
        if (::poll(&in, 1, static_cast<int>(quiet.count())) <= 0) return got;
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) return got;
        got.insert(got.end(), buffer, buffer + n);
    }
}

termios PtyPeer::SlaveSettings() const {
    termios t{};
    // On Linux the mode calls on a master act on its slave.
    if (tcgetattr(m_master, &t) != 0) throw std::runtime_error("tcgetattr on master failed");
    return t;
}

void PtyPeer::HangUp() {
    if (m_master >= 0) ::close(m_master);
    // Keeps the destructor, or a second call, from closing a descriptor number that may by then
    // belong to another file.
    m_master = -1;
}
