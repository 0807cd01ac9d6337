// The flash write through the whole tool (console front end, pages, link)
// against the simulated unit over a pty, next to a raw copy of the same
// bytes through a pty in the same run.
//
//   bench_flash_transfer            4 MiB write and read-back, no line limit
//   bench_flash_transfer --line     one 262144-byte piece at 19200 bit/s
//                                   (about 137 s): line efficiency and CPU
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/runners/run_cli.h"
#include "sim_process.h"
#include "support/byte_pattern.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::vector<uint8_t> Image(size_t size) { return Pattern(size, 1); }

// The same bytes from one end of a raw pty to the other.
double RawCopy(const std::vector<uint8_t>& data) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    const auto start = Clock::now();
    std::thread writer([&] {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(master, data.data() + done, data.size() - done);
            if (n > 0) done += static_cast<size_t>(n);
        }
    });
    std::vector<uint8_t> buffer(65536);
    size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(slave, buffer.data(), buffer.size());
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    writer.join();
    const double seconds = Since(start);
    ::close(master);
    ::close(slave);
    return got == data.size() ? seconds : -1;
}

// Notes when each log line is complete: the transfer runs from the first
// progress line to the last reply.
class TimedLines : public std::streambuf {
public:
    std::vector<Clock::time_point> ends;

protected:
    int overflow(int c) override {
        if (c == '\n') ends.push_back(Clock::now());
        return c;
    }
};

struct Run {
    int status;
    double seconds;  // from the first log line to the last
    double cpu;      // the tool's CPU over the whole call
};

Run Cli(const std::string& port, std::vector<std::string> args) {
    args.insert(args.begin(), {"--port", port});
    TimedLines lines;
    std::ostream out(&lines);
    std::ostringstream err;
    const double cpu0 = ProcessCpuSeconds();
    const int status = RunCli(args, out, err);
    const double seconds =
        lines.ends.size() < 2 ? 0 : std::chrono::duration<double>(lines.ends.back() - lines.ends.front()).count();
    return {status, seconds, ProcessCpuSeconds() - cpu0};
}

std::string WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

int Throughput(const std::string& dir) {
    const std::vector<uint8_t> image = Image(4194304);
    SimProcess sim({"--flash", dir + "/flash.bin"});
    if (sim.Path().empty()) return 1;
    const std::string file = WriteFile(dir + "/image.bin", image);
    const std::string back = dir + "/back.bin";
    const double raw = RawCopy(image);
    const Run write = Cli(sim.Path(), {"--command", "IFL", "--set", "1025=" + file});
    const Run read = Cli(sim.Path(), {"--req", "--command", "IFL", "--set", "1050=4194304", "--set", "1027=" + back});
    std::ifstream in(back, std::ios::binary);
    const std::vector<uint8_t> got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const bool identical = got == image;
    std::printf("4 MiB through a pty, no line limit (16 pieces)\n");
    std::printf("  raw copy            %.3f s\n", raw);
    std::printf("  flash write (Set)   %.3f s  = %.2fx raw (goal <= 3)   status %d\n", write.seconds,
                write.seconds / raw, write.status);
    std::printf("  read-back (Req)     %.3f s  = %.2fx raw (goal <= 5)   status %d, %s\n", read.seconds,
                read.seconds / raw, read.status, identical ? "identical" : "DIFFERENT");
    return write.status == 0 && read.status == 0 && identical ? 0 : 1;
}

int LineRate(const std::string& dir) {
    const uint32_t baud = 19200;
    const std::vector<uint8_t> image = Image(262144);
    SimProcess sim({"--flash", dir + "/flash.bin", "--baud", std::to_string(baud)});
    if (sim.Path().empty()) return 1;
    const std::string file = WriteFile(dir + "/piece.bin", image);
    const Run write = Cli(sim.Path(), {"--command", "IFL", "--set", "1025=" + file});
    // On the wire: the command line, the go-ahead, the piece, the go-ahead again.
    const double bytes = 21.0 + 5.0 + 262144.0 + 5.0;
    const double ideal = bytes * 10.0 / baud;
    std::printf("One 262144-byte piece at %u bit/s\n", baud);
    std::printf("  ideal wire time     %.3f s\n", ideal);
    std::printf("  measured            %.3f s  efficiency %.4f%% (goal >= 99.9%%)   status %d\n", write.seconds,
                100.0 * ideal / write.seconds, write.status);
    std::printf("  tool CPU            %.3f s  = %.4f%% of the time (goal <= 1%%)\n", write.cpu,
                100.0 * write.cpu / write.seconds);
    return write.status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = std::filesystem::temp_directory_path() / ("trmx-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const bool line = argc > 1 && std::string(argv[1]) == "--line";
    const int status = line ? LineRate(dir) : Throughput(dir);
    std::filesystem::remove_all(dir);
    return status;
}
