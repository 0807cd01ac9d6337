// 4 MiB each way through the link on a pty, against plain loops on the same
// pty in the same run:
// - SendData into a peer that only reads, against a write loop that hands
//   the tty all that is left each time (as SendData does);
// - ReadBytes from a peer that only writes (through the monitor thread and
//   the receive ring), against a read loop of 64 KiB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/link_fixture.h"

namespace {

constexpr uint32_t kTotal = 4u * 1024 * 1024;

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `transfer` on the raw slave while `peer` does its side; seconds.
double OnRawSlave(PtyPeer& pty, const std::function<void()>& peer, const std::function<void(int)>& transfer) {
    const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    const auto start = std::chrono::steady_clock::now();
    std::thread other(peer);
    transfer(fd);
    other.join();
    const double seconds = Since(start);
    ::close(fd);
    return seconds;
}

// Runs `transfer` on an open link while `peer` does its side; seconds, or
// -1 when the transfer reports a failure.
double OnLink(PtyPeer& pty, const std::function<void()>& peer, const std::function<bool(SerialLink&)>& transfer) {
    PortLink link;
    if (link.Open(1, pty.SlavePath()) != kPortOk) return -1;
    const auto start = std::chrono::steady_clock::now();
    std::thread other(peer);
    const bool ok = transfer(link);
    other.join();
    const double seconds = Since(start);
    link.Close();
    return ok ? seconds : -1;
}

// Reads the master until `expected` bytes have come.
void DrainMaster(int master, size_t expected) {
    std::vector<uint8_t> buffer(65536);
    size_t got = 0;
    while (got < expected) {
        pollfd in = {master, POLLIN, 0};
        if (::poll(&in, 1, 5000) <= 0) return;
        const ssize_t n = ::read(master, buffer.data(), buffer.size());
        if (n > 0) got += static_cast<size_t>(n);
    }
}

void WriteAllThatIsLeft(int fd, const std::vector<uint8_t>& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
    }
}

void ReadAll(int fd, size_t expected) {
    std::vector<uint8_t> buffer(65536);
    size_t got = 0;
    while (got < expected) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) return;
        got += static_cast<size_t>(n);
    }
}

// Alternating rounds, best of each, so that neither profits from going second.
bool BestOfThree(const std::function<double()>& plain, const std::function<double()>& link, double* bestPlain,
                 double* bestLink) {
    *bestPlain = *bestLink = 1e9;
    for (int round = 0; round < 3; ++round) {
        *bestPlain = std::min(*bestPlain, plain());
        const double s = link();
        if (s < 0) return false;
        *bestLink = std::min(*bestLink, s);
    }
    return true;
}

}  // namespace

int main() {
    QuickCloseClock clock;
    PtyPeer pty;
    std::vector<uint8_t> data(kTotal);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 10));
    const int master = pty.MasterFd();

    double plainSend = 0, linkSend = 0;
    const bool sent = BestOfThree(
        [&] {
            return OnRawSlave(pty, [&] { DrainMaster(master, data.size()); },
                              [&](int fd) { WriteAllThatIsLeft(fd, data); });
        },
        [&] {
            return OnLink(pty, [&] { DrainMaster(master, data.size()); },
                          [&](SerialLink& link) { return link.SendData(data.data(), kTotal) == 1; });
        },
        &plainSend, &linkSend);

    double plainReceive = 0, linkReceive = 0;
    std::vector<uint8_t> got(data.size());
    const bool received = BestOfThree(
        [&] { return OnRawSlave(pty, [&] { pty.Send(data); }, [&](int fd) { ReadAll(fd, data.size()); }); },
        [&] {
            return OnLink(pty, [&] { pty.Send(data); },
                          [&](SerialLink& link) {
                              return link.ReadBytes(got.data(), kTotal, 60000) == 0 && got == data;
                          });
        },
        &plainReceive, &linkReceive);

    std::printf("4 MiB into a pty: plain write loop %.3f s (%.1f MiB/s)\n", plainSend, 4 / plainSend);
    std::printf("                  SendData         %.3f s (%.1f MiB/s)\n", linkSend, 4 / linkSend);
    std::printf("  ratio SendData / plain: %.2f (goal <= 1.5)\n", linkSend / plainSend);
    std::printf("4 MiB from a pty: plain read loop %.3f s (%.1f MiB/s)\n", plainReceive, 4 / plainReceive);
    std::printf("                  ReadBytes       %.3f s (%.1f MiB/s), %s\n", linkReceive, 4 / linkReceive,
                received ? "nothing lost" : "FAILED");
    std::printf("  ratio ReadBytes / plain: %.2f\n", linkReceive / plainReceive);
    return sent && received && linkSend / plainSend <= 1.5 ? 0 : 1;
}
