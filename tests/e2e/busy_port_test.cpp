// A port that someone else has, as the console program meets it: a ser2net
// port that serves another client (or whose device is held) is "in use",
// and a tty that ser2net holds under its UUCP lock is refused with its PID;
// a stale lock is removed, and the program's own lock lasts from the open
// to the close, a Ctrl+C included.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli_process.h"
#include "cli_program.h"
#include "ser2net_process.h"
#include "support/byte_pattern.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The folder where ser2net keeps its UUCP locks, and so the program by default.
constexpr const char* kSystemLockFolder = "/var/lock";

std::string Underscored(std::string path) {
    std::replace(path.begin(), path.end(), '/', '_');
    return path;
}

std::string Hdb(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file that is removed again at the end of the test, whatever happens.
class FileUntilEnd {
public:
    FileUntilEnd(std::string path, const std::string& contents) : m_path(std::move(path)) {
        std::ofstream(m_path, std::ios::binary) << contents;
    }
    ~FileUntilEnd() { std::remove(m_path.c_str()); }
    FileUntilEnd(const FileUntilEnd&) = delete;
    FileUntilEnd& operator=(const FileUntilEnd&) = delete;

private:
    std::string m_path;
};

// A client of ser2net's port, served: the unit has answered it.
class ServedClient {
public:
    explicit ServedClient(uint16_t port) {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
    }
    ~ServedClient() { Close(); }
    ServedClient(const ServedClient&) = delete;
    ServedClient& operator=(const ServedClient&) = delete;
    void Close() {
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
    }
    // An RFC 2217 accepter's first bytes, its Telnet negotiation: the
    // client is served (real time, bounded).
    bool Greeted() {
        pollfd in = {m_socket, POLLIN, 0};
        char byte = 0;
        return m_socket >= 0 && ::poll(&in, 1, 5000) > 0 && ::recv(m_socket, &byte, 1, MSG_PEEK) == 1;
    }
    // The unit's model name, asked for through ser2net (real time, bounded).
    bool UnitAnswers() {
        const std::string ask = "?1 IA1\r";
        if (m_socket < 0 || ::send(m_socket, ask.data(), ask.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(ask.size())) {
            return false;
        }
        std::string reply;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (reply.find("TR-MX8QN-L") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd in = {m_socket, POLLIN, 0};
            char bytes[256];
            if (::poll(&in, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(m_socket, bytes, sizeof bytes, 0);
            if (n <= 0) return false;
            reply.append(bytes, static_cast<size_t>(n));
        }
        return reply.find("TR-MX8QN-L") != std::string::npos;
    }

private:
    int m_socket = -1;
};

// A PID that no process has: a child's, once it has ended.
pid_t GonePid() {
    pid_t pid = -1;
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

std::string ProgramOf(pid_t pid) {
    std::string name = Read("/proc/" + std::to_string(pid) + "/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

class BusyPort : public CliProgram {
protected:
    // The unit, served by ser2net under a name of the test's own outside
    // /dev (ser2net takes no lock on a /dev/pts device).
    void StartServed() {
        Start();
        fs::create_symlink(sim->Path(), device);
        server = std::make_unique<Ser2netProcess>(device);
        ASSERT_NE(server->Port(), 0) << "ser2net did not listen";
    }
    // ser2net's lock of the device.
    std::string Ser2netLock() const { return std::string(kSystemLockFolder) + "/LCK.." + Underscored(device); }
    // ser2net lets the device go, and removes its lock, a moment after its
    // last client has gone (real time, bounded).
    bool Ser2netLetGo() const {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (fs::exists(Ser2netLock())) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    std::string device = dir + "/ttyUNIT";
    std::unique_ptr<Ser2netProcess> server;
};

// The same through an RFC 2217 accepter, whose refusal follows its Telnet
// negotiation.
TEST_F(BusyPort, AnRfc2217PortServedToSomeoneElseIsInUseWithStatus2WithinASecond) {
    Start();
    const Ser2netProcess rfc2217(sim->Path(), Ser2netAccepter::Rfc2217);
    ASSERT_NE(rfc2217.Port(), 0) << "ser2net did not listen";
    ServedClient first(rfc2217.Port());
    ASSERT_TRUE(first.Greeted());
    const auto start = std::chrono::steady_clock::now();
    const CliResult result = RunCliProcess({"--port", rfc2217.Url(), "--command", "IA1"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "COMM Port Open Error\ntr-mx8qn-l_cli: " + rfc2217.Url() +
                              ": in use (the server serves another client)\n");
    EXPECT_EQ(result.out, "");
}

TEST_F(BusyPort, ANetworkPortServedToSomeoneElseIsInUseWithStatus2WithinASecond) {
    StartServed();
    const std::string image = File("image.bin", Pattern(1000, 5));
    {
        SCOPED_TRACE("another client");
        ServedClient first(server->Port());
        ASSERT_TRUE(first.UnitAnswers());
        const auto start = std::chrono::steady_clock::now();
        const CliResult result = RunCliProcess({"--port", server->Url(), "flash-write", image, "--verify"});
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "COMM Port Open Error\ntr-mx8qn-l_cli: " + server->Url() +
                                  ": in use (the server serves another client)\n");
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(first.UnitAnswers());  // the client it serves goes on undisturbed
    }
    {
        SCOPED_TRACE("its device held by another program");
        ASSERT_TRUE(Ser2netLetGo());
        const FileUntilEnd lock(Ser2netLock(), Hdb(::getpid()));
        const auto start = std::chrono::steady_clock::now();
        const CliResult result = RunCliProcess({"--port", server->Url(), "--command", "IA1"});
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "COMM Port Open Error\ntr-mx8qn-l_cli: " + server->Url() +
                                  ": in use (the server's device is held by another program)\n");
        EXPECT_EQ(result.out, "");
    }
    // Free again: the write goes through.
    const std::vector<uint8_t> bytes = Pattern(3000, 6);
    const CliResult result = RunCliProcess({"--port", server->Url(), "flash-write", File("other.bin", bytes), "--verify"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Flash(0, bytes.size()), bytes);
}

TEST_F(BusyPort, ATtySer2netHoldsIsRefusedWithItsPidUntilItLetsGo) {
    StartServed();
    const std::string image = File("image.bin", Pattern(2000, 7));
    {
        ServedClient client(server->Port());
        ASSERT_TRUE(client.UnitAnswers());
        ASSERT_EQ(Read(Ser2netLock()), Hdb(server->Pid()));
        const CliResult result = RunCliProcess({"--port", device, "flash-write", image, "--verify"});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "COMM Port Open Error\ntr-mx8qn-l_cli: " + device + ": in use by ser2net (PID " +
                                  std::to_string(server->Pid()) + ", lock file " + Ser2netLock() + ")\n");
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(client.UnitAnswers());
    }
    ASSERT_TRUE(Ser2netLetGo());
    const CliResult result = RunCliProcess({"--port", device, "flash-write", image, "--verify"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("verified"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(Ser2netLock()));  // ours, under the same name, went with the close
}

TEST_F(BusyPort, AStaleLockIsRemovedAndTheProgramsOwnLastsUntilItsCloseEvenOnCtrlC) {
    Start({"--baud", "19200"});  // paced: the first piece is on its way for minutes
    const std::string locks = dir + "/locks";
    fs::create_directories(locks);
    const std::string lock = locks + "/LCK.." + Underscored(sim->Path().substr(5));  // LCK..pts_N
    std::ofstream(lock) << Hdb(GonePid());
    CliProcess cli(OnPort({"flash-write", File("image.bin", Pattern(300000, 8))}), CliProcess::ErrorTo::Pipe,
                   {{"TRMX_LOCK_DIR", locks}});
    ASSERT_TRUE(cli.WaitForOutput("Transfer [1/2]\n@1 0\n")) << cli.Out() << cli.Err();
    const auto holder = static_cast<pid_t>(std::atoi(Read(lock).c_str()));
    EXPECT_EQ(ProgramOf(holder), "tr-mx8qn-l_cli");
    EXPECT_EQ(Read(lock), Hdb(holder));
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 130) << cli.Err();
    EXPECT_EQ(FilesIn(locks), std::vector<std::string>{});
}

}  // namespace
