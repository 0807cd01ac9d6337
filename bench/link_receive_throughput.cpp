// 4 MiB from a pty peer that only writes, through the monitor thread, the
// receive ring and ReadBytes, against a plain read loop on the same pty.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/link_fixture.h"

namespace {

// The speeds printed at the end divide a literal 4 by the seconds, so they hold only while this
// stays 4 MiB.
constexpr uint32_t kTotal = 4u * 1024 * 1024;

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PlainLoop(PtyPeer& peer, const std::vector<uint8_t>& data) {
    const int fd = ::open(peer.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    tcgetattr(fd, &raw);
    // Without raw mode the tty would hold input back until a line end and treat some bytes as
    // control characters.
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    const auto start = std::chrono::steady_clock::now();
    // A pty buffers far less than 4 MiB, so sending and reading have to overlap; hence the thread.
    std::thread writer([&] { peer.Send(data); });
    std::vector<uint8_t> buffer(65536);
    size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    writer.join();
    const double seconds = Since(start);
    ::close(fd);
    return seconds;
}

double ThroughReadBytes(PtyPeer& peer, const std::vector<uint8_t>& data) {
    Ctrmx8qnl_toolApp app;
    SerialPort port;
    ConfigureForLink(port, peer.SlavePath(), app);
    app.m_port = &port;
    if (port.Open() != 1) return -1;
    std::vector<uint8_t> got(data.size());
    const auto start = std::chrono::steady_clock::now();
    std::thread writer([&] { peer.Send(data); });
    const int result = app.ReadBytes(got.data(), static_cast<uint32_t>(got.size()), 60000);
    writer.join();
    const double seconds = Since(start);
    port.Close();
    // Compared after the clock has stopped, so the check is not timed; -1 stands for a failed or
    // altered transfer.
    return result == 0 && got == data ? seconds : -1;
}

}  // namespace

int main() {
    QuickCloseClock clock;
    PtyPeer peer;
    std::vector<uint8_t> data(kTotal);
    // i * 29 alone repeats every 256 bytes; the i >> 10 term shifts the pattern each KiB (byte 0
    // is 0, byte 1024 is 1), so a lost block of 256 bytes shows up too.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 29 + (i >> 10));
    double plain = 1e9;
    double link = 1e9;
    for (int round = 0; round < 3; ++round) {
        plain = std::min(plain, PlainLoop(peer, data));
        const double s = ThroughReadBytes(peer, data);
        // Tested before std::min, which would otherwise keep -1 as the best time.
        if (s < 0) return 1;
        link = std::min(link, s);
    }
    std::printf("4 MiB from a pty: plain read loop %.3f s (%.1f MiB/s)\n", plain, 4 / plain);
    std::printf("                  ReadBytes       %.3f s (%.1f MiB/s), nothing lost\n", link, 4 / link);
    std::printf("  ratio ReadBytes / plain: %.2f\n", link / plain);
    return 0;
}
