// The UUCP lock files of a tty, in a lock folder of the test's own
// (TRMX_LOCK_DIR): their names, their form, a live holder refused with its
// PID and name, a stale one removed, and the port's own lock from its open
// to its close.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "link/com_ports.h"
#include "link/serial_port.h"
#include "link/uucp_lock_linux.h"
#include "platform/debug_output.h"
#include "support/link_fixture.h"
#include "support/pty_peer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

std::string Hdb(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

// A child process: `sleep` while the test needs a live holder; a PID that
// no process has once it has ended and been reaped.
class Child {
public:
    explicit Child(const char* program, const char* argument) {
        char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
        if (posix_spawn(&m_pid, program, nullptr, nullptr, argv, environ) != 0) m_pid = -1;
    }
    ~Child() { End(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t Pid() const { return m_pid; }
    void End() {
        if (m_pid <= 0 || m_ended) return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_ended = true;
    }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
};

// A PID that no process has: a child's, once it has ended.
pid_t GonePid() {
    Child child("/bin/true", nullptr);
    child.End();
    return child.Pid();
}

// A folder of its own for each test, under the system's temporary folder.
std::string TempFolder(const char* what) {
    static std::atomic<int> serial{0};
    return (fs::temp_directory_path() / ("trmx-" + std::string(what) + "-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(++serial)))
        .string();
}

std::vector<std::string>& DebugLines() {
    static std::vector<std::string> lines;
    return lines;
}

class UucpLockFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_folder);
        const char* previous = std::getenv("TRMX_LOCK_DIR");
        m_hadPrevious = previous != nullptr;
        if (m_hadPrevious) m_previous = previous;
        ::setenv("TRMX_LOCK_DIR", m_folder.c_str(), 1);
        DebugLines().clear();
        m_previousSink = platform::SetDebugSink([](std::string_view text) { DebugLines().emplace_back(text); });
    }
    void TearDown() override {
        platform::SetDebugSink(m_previousSink);
        if (m_hadPrevious) {
            ::setenv("TRMX_LOCK_DIR", m_previous.c_str(), 1);
        } else {
            ::unsetenv("TRMX_LOCK_DIR");
        }
        fs::remove_all(m_folder);
    }
    std::string Lock(const std::string& name) const { return m_folder + "/" + name; }
    // The files of the lock folder.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The pty's lock file, as ser2net and picocom name it (LCK..pts_N).
    std::string PtyLockName() const { return "LCK..pts_" + m_pty.SlavePath().substr(9); }

    std::string m_folder = TempFolder("locks");
    PtyPeer m_pty;

private:
    bool m_hadPrevious = false;
    std::string m_previous;
    platform::DebugSink m_previousSink = nullptr;
};

TEST(UucpLockNames, EveryProgramsNameForADeviceIsHonouredAndTheDevicesOwnIsWritten) {
    struct Row {
        const char* device;
        std::vector<std::string> written;
        std::vector<std::string> honoured;
    };
    const Row rows[] = {
        {"/dev/ttyUSB0", {"LCK..ttyUSB0"}, {"LCK..ttyUSB0"}},
        {"/dev/serial/by-id/usb-FTDI_A1-if00", {"LCK..serial_by-id_usb-FTDI_A1-if00"}, {"LCK..serial_by-id_usb-FTDI_A1-if00"}},
        // Outside /dev: ser2net writes the whole path, picocom leaves out the first folder.
        {"/srv/units/ttyUNIT", {"LCK.._srv_units_ttyUNIT"}, {"LCK.._srv_units_ttyUNIT", "LCK..units_ttyUNIT"}},
        {"ttyS0", {"LCK..ttyS0"}, {"LCK..ttyS0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        const UucpLockNames names = UucpLockNamesOf(row.device);
        EXPECT_EQ(names.written, row.written);
        EXPECT_EQ(names.honoured, row.honoured);
    }
}

std::string Underscored(std::string path) {
    std::replace(path.begin(), path.end(), '/', '_');
    return path;
}

TEST(UucpLockNames, ALinkIsLockedUnderItsOwnNameAndTheDevicesItLeadsTo) {
    const PtyPeer pty;
    const std::string folder = TempFolder("link");
    fs::create_directories(folder);
    const std::string link = folder + "/ttyUNIT";
    fs::create_symlink(pty.SlavePath(), link);
    const UucpLockNames names = UucpLockNamesOf(link);
    const std::string device = "LCK.." + Underscored(pty.SlavePath().substr(5));  // LCK..pts_N
    EXPECT_EQ(names.written, (std::vector<std::string>{"LCK.." + Underscored(link), device}));
    EXPECT_EQ(names.honoured, (std::vector<std::string>{"LCK.." + Underscored(link), device,
                                                        "LCK.." + Underscored(link.substr(link.find('/', 1) + 1))}));
    fs::remove_all(folder);
}

TEST(UucpLockFile, ThePidIsReadInEveryFormItIsWrittenIn) {
    const int32_t binaryPid = 4711;
    std::string binary(sizeof binaryPid, '\0');
    std::memcpy(binary.data(), &binaryPid, sizeof binaryPid);
    const struct {
        std::string contents;
        pid_t pid;
    } rows[] = {
        {"      1234\n", 1234},  // HDB
        {"1234", 1234},
        {"  77 \r\n", 77},
        {"2147483647\n", 2147483647},
        {binary, 4711},  // the old binary form
        {"", 0},
        {"\n", 0},
        {"0000000000\n", 0},
        {"     -1234\n", 0},
        {"12 34\n", 0},
        {"ser2net\n", 0},
        {"99999999999\n", 0},  // more than 10 digits
        {"2147483648\n", 0},
        {std::string("\xff\xff\xff\xff", 4), 0},  // negative in binary
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.contents));
        EXPECT_EQ(ParseUucpLockPid(row.contents), row.pid);
    }
}

TEST_F(UucpLockFolderTest, AFreeDeviceIsLockedInTheHdbFormUntilReleased) {
    {
        UucpLock lock;
        UucpLockHolder holder;
        ASSERT_TRUE(lock.Take(m_pty.SlavePath(), &holder));
        // Only the lock: the file it was written in first is gone.
        ASSERT_EQ(Files(), std::vector<std::string>{PtyLockName()});
        EXPECT_EQ(Read(Lock(PtyLockName())), Hdb(::getpid()));
        struct stat info {};
        ASSERT_EQ(::stat(Lock(PtyLockName()).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u);  // others read the PID whatever our umask
        // A second opening in this process leaves it to the first (the
        // device's exclusive open decides between them).
        UucpLock second;
        EXPECT_TRUE(second.Take(m_pty.SlavePath(), &holder));
        second.Release();
        EXPECT_EQ(Read(Lock(PtyLockName())), Hdb(::getpid()));
        lock.Release();
        EXPECT_EQ(Files(), std::vector<std::string>{});
        EXPECT_TRUE(second.Take(m_pty.SlavePath(), &holder));
    }
    // Released with the object, too.
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

struct HeldLockRow {
    const char* name;
    std::string contents;
    pid_t pid;            // as the holder is told
    std::string program;  // "" for none
};

TEST_F(UucpLockFolderTest, ALockOfALiveProcessRefusesTheDeviceWithItsPidAndName) {
    Child sleeper("/bin/sleep", "30");
    ASSERT_GT(sleeper.Pid(), 0);
    std::string binary(sizeof(int32_t), '\0');
    const int32_t pid = sleeper.Pid();
    std::memcpy(binary.data(), &pid, sizeof pid);
    const HeldLockRow rows[] = {
        {"HDB", Hdb(sleeper.Pid()), sleeper.Pid(), "sleep"},
        {"binary", binary, sleeper.Pid(), "sleep"},
        // Being written this instant, or damaged: held, and said so.
        {"empty", "", 0, ""},
        {"no PID", "ser2net\n", 0, ""},
    };
    for (const HeldLockRow& row : rows) {
        SCOPED_TRACE(row.name);
        Write(Lock(PtyLockName()), row.contents);
        UucpLock lock;
        UucpLockHolder found;
        EXPECT_FALSE(lock.Take(m_pty.SlavePath(), &found));
        EXPECT_EQ(found.pid, row.pid);
        EXPECT_EQ(found.program, row.program);
        EXPECT_EQ(found.lockFile, Lock(PtyLockName()));
        EXPECT_EQ(Read(Lock(PtyLockName())), row.contents);  // left as it was, and nothing else written
        EXPECT_EQ(Files(), std::vector<std::string>{PtyLockName()});
        std::remove(Lock(PtyLockName()).c_str());
    }
    const UucpLockHolder live{sleeper.Pid(), "sleep", "/var/lock/LCK..ttyUSB0"};
    EXPECT_EQ(UucpLockProblem("/dev/ttyUSB0", live),
              "/dev/ttyUSB0: in use by sleep (PID " + std::to_string(sleeper.Pid()) + ", lock file /var/lock/LCK..ttyUSB0)");
    EXPECT_EQ(UucpLockProblem("/dev/ttyUSB0", {sleeper.Pid(), "", "/var/lock/LCK..ttyUSB0"}),
              "/dev/ttyUSB0: in use by another program (PID " + std::to_string(sleeper.Pid()) +
                  ", lock file /var/lock/LCK..ttyUSB0)");
    EXPECT_EQ(UucpLockProblem("/dev/ttyUSB0", {0, "", "/var/lock/LCK..ttyUSB0"}),
              "/dev/ttyUSB0: locked by /var/lock/LCK..ttyUSB0 (no PID can be read from it; remove it if no program "
              "uses the port)");
}

// picocom's name for a device outside /dev: a link of the test's own.
TEST_F(UucpLockFolderTest, ALockUnderAnotherProgramsNameForTheDeviceIsHonoured) {
    Child sleeper("/bin/sleep", "30");
    ASSERT_GT(sleeper.Pid(), 0);
    const std::string link = m_folder + "/ttyUNIT";
    fs::create_symlink(m_pty.SlavePath(), link);
    const std::string picocomName = "LCK.." + Underscored(link.substr(link.find('/', 1) + 1));
    Write(Lock(picocomName), Hdb(sleeper.Pid()));
    UucpLock lock;
    UucpLockHolder found;
    EXPECT_FALSE(lock.Take(link, &found));
    EXPECT_EQ(found.lockFile, Lock(picocomName));
    // And the device's own name, when the port is named by its link.
    std::remove(Lock(picocomName).c_str());
    Write(Lock(PtyLockName()), Hdb(sleeper.Pid()));
    EXPECT_FALSE(lock.Take(link, &found));
    EXPECT_EQ(found.lockFile, Lock(PtyLockName()));
}

TEST_F(UucpLockFolderTest, ALockOfAProcessThatIsGoneIsReplacedByOurs) {
    const HeldLockRow rows[] = {
        {"a PID nobody has", Hdb(GonePid()), 0, ""},
        // Left by an earlier process that had our PID: not one we hold.
        {"our PID, not held here", Hdb(::getpid()), 0, ""},
    };
    for (const HeldLockRow& row : rows) {
        SCOPED_TRACE(row.name);
        Write(Lock(PtyLockName()), row.contents);
        UucpLock lock;
        UucpLockHolder found;
        ASSERT_TRUE(lock.Take(m_pty.SlavePath(), &found));
        EXPECT_EQ(Read(Lock(PtyLockName())), Hdb(::getpid()));
        lock.Release();
        EXPECT_EQ(Files(), std::vector<std::string>{});
    }
}

TEST_F(UucpLockFolderTest, AFolderThatTakesNoLockCostsTheLockNotThePort) {
    std::vector<std::string> folders = {m_folder + "/none", m_folder + "/a-file", m_folder + "/a-fifo"};
    // A folder named that is no folder: a file, a FIFO nobody writes to.
    std::ofstream(folders[1]) << "not a folder\n";
    ASSERT_EQ(::mkfifo(folders[2].c_str(), 0600), 0);
    // Root writes into any folder: only another user meets a closed one.
    if (::geteuid() != 0) {
        folders.push_back(m_folder + "/closed");
        fs::create_directories(folders.back());
        ::chmod(folders.back().c_str(), 0555);
    }
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        ::setenv("TRMX_LOCK_DIR", folder.c_str(), 1);
        DebugLines().clear();
        UucpLock lock;
        UucpLockHolder found;
        EXPECT_TRUE(lock.Take(m_pty.SlavePath(), &found));
        ASSERT_EQ(DebugLines().size(), 1u);
        EXPECT_EQ(DebugLines()[0].rfind(m_pty.SlavePath() + ": opened without the lock " + folder + "/" + PtyLockName(), 0), 0u)
            << DebugLines()[0];
    }
}

// The port itself: its lock from the open to the close, and a port locked by
// another program refused at open, its problem in words.
TEST_F(UucpLockFolderTest, APortHoldsItsLockWhileOpenAndALockedOneIsRefused) {
    QuickCloseClock clock;
    {
        PlainLink link;
        SerialPort port;
        ConfigureForLink(port, m_pty.SlavePath(), link);
        ASSERT_EQ(port.Open(), 1) << port.ErrorText();
        EXPECT_EQ(Read(Lock(PtyLockName())), Hdb(::getpid()));
        EXPECT_EQ(port.Close(), 1);
        EXPECT_EQ(Files(), std::vector<std::string>{});
    }
    Child sleeper("/bin/sleep", "30");
    ASSERT_GT(sleeper.Pid(), 0);
    Write(Lock(PtyLockName()), Hdb(sleeper.Pid()));
    PlainLink link;
    SerialPort port;
    ConfigureForLink(port, m_pty.SlavePath(), link);
    EXPECT_EQ(port.Open(), 0);
    EXPECT_EQ(port.LastError(), static_cast<uint32_t>(EBUSY));
    EXPECT_FALSE(port.MonitorRunning());
    EXPECT_EQ(HostDeviceProblem(m_pty.SlavePath(), 0), m_pty.SlavePath() + ": in use by sleep (PID " +
                                                           std::to_string(sleeper.Pid()) + ", lock file " +
                                                           Lock(PtyLockName()) + ")");
    EXPECT_EQ(Files(), std::vector<std::string>{PtyLockName()});
    // Nothing reached the line: the device was not even opened.
    EXPECT_TRUE(m_pty.ReceiveAvailable(std::chrono::milliseconds(50)).empty());
}

}  // namespace
