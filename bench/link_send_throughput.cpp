// 4 MiB through SendData into a pty whose peer only reads, against a plain
// write loop of 256-byte pieces on the same pty, in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/link_fixture.h"

namespace {

// Must stay a multiple of 256, because PlainLoop writes whole pieces only (here 16384 of them);
// the printed speeds also count on 4 MiB.
constexpr uint32_t kTotal = 4u * 1024 * 1024;

// Reads the master until `expected` bytes have come.
std::thread StartReader(int master, size_t expected) {
    // Captured by value, since the thread outlives this call; the caller has to join it.
    return std::thread([master, expected] {
        std::vector<uint8_t> buffer(65536);
        size_t got = 0;
        while (got < expected) {
            pollfd in = {master, POLLIN, 0};
            // Five seconds without a byte end the reader, so the caller's join returns even when a
            // send fell short.
            if (::poll(&in, 1, 5000) <= 0) return;
            const ssize_t n = ::read(master, buffer.data(), buffer.size());
            if (n > 0) got += static_cast<size_t>(n);
        }
    });
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PlainLoop(PtyPeer& peer, const std::vector<uint8_t>& data) {
    const int fd = ::open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    // Started before the first write: a pty buffers far less than 4 MiB, and the writes would
    // block with nobody reading.
    std::thread reader = StartReader(peer.MasterFd(), data.size());
    const auto start = std::chrono::steady_clock::now();
    for (size_t offset = 0; offset < data.size(); offset += 256) {
        size_t done = 0;
        while (done < 256) {
            const ssize_t n = ::write(fd, data.data() + offset + done, 256 - done);
            // A write may take only part of a piece, say 100 of 256 bytes; the next one then
            // offers the other 156.
            if (n > 0) done += static_cast<size_t>(n);
        }
    }
    // The clock stops after the join, so the time covers the bytes' arrival at the peer and not
    // just their handover to the tty.
    reader.join();
    const double seconds = Since(start);
    ::close(fd);
    return seconds;
}

double ThroughSendData(PtyPeer& peer, const std::vector<uint8_t>& data) {
    Ctrmx8qnl_toolApp app;
    SerialPort port;
    ConfigureForLink(port, peer.SlavePath(), app);
    app.m_port = &port;
    if (port.Open() != 1) return -1;
    std::thread reader = StartReader(peer.MasterFd(), data.size());
    const auto start = std::chrono::steady_clock::now();
    const int sent = app.SendData(data.data(), static_cast<uint32_t>(data.size()));
    reader.join();
    const double seconds = Since(start);
    port.Close();
    return sent == 1 ? seconds : -1;
}

}  // namespace

int main() {
    QuickCloseClock clock;
    PtyPeer peer;
    std::vector<uint8_t> data(kTotal);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);

    // Alternating rounds, best of each, so that neither profits from going second.
    double plain = 1e9;
    double link = 1e9;
    for (int round = 0; round < 3; ++round) {
        plain = std::min(plain, PlainLoop(peer, data));
        const double s = ThroughSendData(peer, data);
        // A failed round ends the run here, before -1 can pass for the best time.
        if (s < 0) return 1;
        link = std::min(link, s);
    }
    std::printf("4 MiB into a pty: plain 256-byte write loop %.3f s (%.1f MiB/s)\n", plain, 4 / plain);
    std::printf("                  SendData                 %.3f s (%.1f MiB/s)\n", link, 4 / link);
    std::printf("  ratio SendData / plain: %.2f (goal <= 1.5)\n", link / plain);
    // The ratio decides, not the speed: 0.028 s against 0.020 s gives 1.4 and passes, 0.032 s
    // gives 1.6 and fails.
    return link / plain <= 1.5 ? 0 : 1;
}
