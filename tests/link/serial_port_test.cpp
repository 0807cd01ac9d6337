#include "link/serial_port.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <dirent.h>
#include <gtest/gtest.h>
#include <mutex>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "link/line_settings.h"
#include "support/link_fixture.h"
#include "support/manual_clock.h"
#include "support/port_recorder.h"
#include "support/pty_peer.h"

namespace {

using namespace std::chrono_literals;

size_t OpenDescriptors() {
    size_t n = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir) != nullptr) ++n;
    closedir(dir);
    return n;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<uint8_t> AllByteValues() {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return all;
}

class SerialPortOnPty : public ::testing::Test {
protected:
    QuickCloseClock clock;
    PtyPeer peer;
    Recorder recorder;
    SerialPort port;
};

TEST_F(SerialPortOnPty, PeerSeesTheLineSettings) {
    Configure(port, peer.SlavePath(), recorder);
    port.m_stopBits = ONESTOPBIT;
    port.m_parity = NOPARITY;
    ASSERT_EQ(port.Open(), 1) << port.ErrorText();
    const termios t = peer.SlaveSettings();
    EXPECT_EQ(cfgetispeed(&t), speed_t{B19200});
    EXPECT_EQ(cfgetospeed(&t), speed_t{B19200});
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t{CS8});
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | INPCK | PARMRK), 0u);
    EXPECT_EQ(t.c_oflag & (OPOST | ONLCR | OCRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(port.Close(), 1);
}

TEST_F(SerialPortOnPty, HardwareHandshakeAndStopBitsReachTheDevice) {
    Configure(port, peer.SlavePath(), recorder);
    port.m_stopBits = TWOSTOPBITS;
    port.m_flowControl = 1;
    ASSERT_EQ(port.Open(), 1) << port.ErrorText();
    const termios t = peer.SlaveSettings();
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t{CSTOPB | CRTSCTS});
    EXPECT_EQ(port.Close(), 1);
}

TEST_F(SerialPortOnPty, SettingsTheDriverDoesNotKeepFailTheOpen) {
    // A pty always runs without parity: asking for even parity must not
    // report success on a line that does something else.
    Configure(port, peer.SlavePath(), recorder);
    port.m_parity = EVENPARITY;
    const size_t before = OpenDescriptors();
    EXPECT_EQ(port.Open(), 0);
    EXPECT_EQ(port.LastError(), uint32_t{EINVAL});
    EXPECT_FALSE(port.MonitorRunning());
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(SerialPortOnPty, AllByteValuesTravelBothWaysUnchanged) {
    Configure(port, peer.SlavePath(), recorder);
    ASSERT_EQ(port.Open(), 1) << port.ErrorText();
    const std::vector<uint8_t> all = AllByteValues();

    ASSERT_EQ(port.Write(all.data(), 256), 1);
    EXPECT_EQ(peer.Receive(256), all);

    peer.Send(all);
    ASSERT_TRUE(Eventually([&] { return recorder.ByteCount() >= 256; }));
    {
        std::lock_guard<std::mutex> hold(recorder.lock);
        EXPECT_EQ(recorder.bytes, all);
        for (uint32_t f : recorder.flags) EXPECT_EQ(f, 0u);  // a pty has no line errors
    }
    EXPECT_EQ(port.Close(), 1);
}

TEST_F(SerialPortOnPty, MissingDeviceFailsWithTheErrorRecordFilled) {
    Configure(port, "/dev/trmx-no-such-port", recorder);
    const size_t before = OpenDescriptors();
    EXPECT_EQ(port.Open(), 0);
    EXPECT_EQ(port.LastError(), uint32_t{ENOENT});
    EXPECT_EQ(port.ErrorText(), "No such file or directory");
    EXPECT_FALSE(port.MonitorRunning());
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(SerialPortOnPty, ADeviceThatIsNoTtyFailsAndLeavesNothingOpen) {
    Configure(port, "/dev/null", recorder);
    const size_t before = OpenDescriptors();
    EXPECT_EQ(port.Open(), 0);
    EXPECT_NE(port.LastError(), 0u);
    EXPECT_FALSE(port.ErrorText().empty());
    EXPECT_FALSE(port.MonitorRunning());
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(SerialPortOnPty, SecondOpenFailsWhileTheFirstHoldsThePort) {
    Configure(port, peer.SlavePath(), recorder);
    ASSERT_EQ(port.Open(), 1) << port.ErrorText();
    Recorder other;
    SerialPort second;
    Configure(second, peer.SlavePath(), other);
    EXPECT_EQ(second.Open(), 0);
    EXPECT_EQ(second.LastError(), uint32_t{EWOULDBLOCK});
    // Also under another name of the same device (TRMX_COMn often names a link).
    const std::string link = ::testing::TempDir() + "trmx-port-link-" + std::to_string(::getpid());
    ASSERT_EQ(::symlink(peer.SlavePath().c_str(), link.c_str()), 0);
    Recorder third;
    SerialPort viaLink;
    Configure(viaLink, link, third);
    EXPECT_EQ(viaLink.Open(), 0);
    ::unlink(link.c_str());
    EXPECT_EQ(port.Close(), 1);

    // Released by Close: the port can be opened again.
    EXPECT_EQ(second.Open(), 1) << second.ErrorText();
    EXPECT_EQ(second.Close(), 1);
}

// "foo://pty" read as a path is foo:/pty in the working folder: here it
// leads to the pty, and still the port opens nothing under that name.
TEST_F(SerialPortOnPty, ANameOfAnUnknownKindOfPortIsRefusedBeforeAnyDeviceIsOpened) {
    const std::string folder = ::testing::TempDir() + "trmx-port-kind-" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder + "/foo:").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(peer.SlavePath().c_str(), (folder + "/foo:/pty").c_str()), 0);
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    Configure(port, "foo://pty", recorder);
    const size_t before = OpenDescriptors();
    EXPECT_EQ(port.Open(), 0);
    EXPECT_EQ(port.LastError(), uint32_t{EPROTONOSUPPORT});
    EXPECT_FALSE(port.MonitorRunning());
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(::chdir(previous), 0);
    std::free(previous);
    ::unlink((folder + "/foo:/pty").c_str());
    ::rmdir((folder + "/foo:").c_str());
    ::rmdir(folder.c_str());

    // The device is free: nothing holds it.
    Recorder other;
    SerialPort direct;
    Configure(direct, peer.SlavePath(), other);
    EXPECT_EQ(direct.Open(), 1) << direct.ErrorText();
    EXPECT_EQ(direct.Close(), 1);
}

TEST_F(SerialPortOnPty, CloseWithoutOpenFails) {
    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(port.LastError(), uint32_t{EBADF});
}

TEST_F(SerialPortOnPty, HangUpGivesPacedCallFailuresAndCloseStillWorks) {
    Configure(port, peer.SlavePath(), recorder);
    ASSERT_EQ(port.Open(), 1) << port.ErrorText();
    const double cpuBefore = CpuSeconds();
    peer.HangUp();
    ASSERT_TRUE(Eventually([&] { return recorder.FailureCount() >= 1; }));
    const size_t first = recorder.FailureCount();
    std::this_thread::sleep_for(500ms);
    const size_t inHalfASecond = recorder.FailureCount() - first;
    // Paced at 100 ms: about five in half a second, never thousands.
    EXPECT_GE(inHalfASecond, 2u);
    EXPECT_LE(inHalfASecond, 8u);
    EXPECT_LT(CpuSeconds() - cpuBefore, 0.25);
    EXPECT_EQ(port.LastError(), uint32_t{EIO});
    {
        std::lock_guard<std::mutex> hold(recorder.lock);
        EXPECT_EQ(recorder.bytesWaitingAtLastFailure, 0u);
    }

    uint8_t byte = 'x';
    EXPECT_EQ(port.Write(&byte, 1), 0);
    EXPECT_EQ(port.Close(), 1);
    EXPECT_FALSE(port.MonitorRunning());
}

TEST_F(SerialPortOnPty, HangUpMarksTheLineGoneUntilThePortIsOpenedAgain) {
    Configure(port, peer.SlavePath(), recorder);
    ASSERT_EQ(port.Open(), 1) << port.ErrorText();
    EXPECT_FALSE(port.LineGone());
    peer.HangUp();
    ASSERT_TRUE(Eventually([&] { return port.LineGone(); }));
    EXPECT_EQ(port.LineGoneError(), uint32_t{EIO});
    EXPECT_EQ(port.LineGoneText(), "Input/output error");
    // The mark comes before the failure notification that tells the owner.
    ASSERT_TRUE(Eventually([&] { return recorder.FailureCount() >= 1; }));
    {
        std::lock_guard<std::mutex> hold(recorder.lock);
        EXPECT_EQ(recorder.failuresBeforeLineGone, 0u);
    }
    EXPECT_EQ(port.Close(), 1);
    EXPECT_TRUE(port.LineGone());  // the owner may ask once the port is closed
    EXPECT_EQ(port.LineGoneError(), uint32_t{EIO});

    PtyPeer next;
    port.m_devicePath = next.SlavePath();
    ASSERT_EQ(port.Open(), 1) << port.ErrorText();
    EXPECT_FALSE(port.LineGone());
    EXPECT_EQ(port.LineGoneError(), 0u);
    EXPECT_EQ(port.LineGoneText(), "");
    EXPECT_EQ(port.Close(), 1);
    EXPECT_FALSE(port.LineGone());  // closing a live line is no failure
}

// ---------------------------------------------------------------- close

// Real time, but the pauses Close takes through the tick clock are counted
// instead of waited: Close pauses for what it has to, not for a fixed second.
class PauseCountingClock final : public platform::TickClock {
public:
    PauseCountingClock() : m_previous(platform::SetClock(this)) {}
    ~PauseCountingClock() override { platform::SetClock(m_previous); }
    uint32_t Now() override { return platform::SystemClock().Now(); }
    void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms) override {
        platform::SystemClock().WaitFor(cv, lock, ms);
    }
    void Sleep(uint32_t ms) override { m_paused += ms; }
    uint32_t Paused() const { return m_paused.load(); }

private:
    std::atomic<uint32_t> m_paused{0};
    platform::TickClock* m_previous;
};

TEST(SerialPortClose, BytesWrittenJustBeforeCloseStillReachTheFarEnd) {
    PauseCountingClock clock;
    PtyPeer peer;
    Recorder recorder;
    SerialPort port;
    Configure(port, peer.SlavePath(), recorder);
    ASSERT_EQ(port.Open(), 1) << port.ErrorText();
    std::vector<uint8_t> bytes(8000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    ASSERT_EQ(port.Write(bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
    EXPECT_EQ(port.Close(), 1);
    EXPECT_EQ(peer.Receive(bytes.size()), bytes);
    // A pty's queue is empty at once, and there is no adapter whose own
    // buffer would need the guard: no pause at all.
    EXPECT_EQ(clock.Paused(), 0u);
}

TEST(SerialPortClose, ReturnsPromptlyOnAnIdleLineAndEndsTheThreadWhileThePeerKeepsSending) {
    PauseCountingClock clock;
    PtyPeer peer;
    Recorder recorder;
    SerialPort port;
    Configure(port, peer.SlavePath(), recorder);
    ASSERT_EQ(port.Open(), 1) << port.ErrorText();

    std::atomic<bool> sending{true};
    std::thread sender([&] {
        const std::vector<uint8_t> chunk(64, 'U');
        while (sending) {
            // Non-blocking: once the port is closed the bytes just pile up.
            if (::write(peer.MasterFd(), chunk.data(), chunk.size()) < 0 && errno != EAGAIN) return;
            std::this_thread::sleep_for(1ms);
        }
    });
    ASSERT_TRUE(Eventually([&] { return recorder.ByteCount() > 0; }));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Close(), 1);
    const auto took = std::chrono::steady_clock::now() - start;
    const size_t bytesAtClose = recorder.ByteCount();
    EXPECT_EQ(clock.Paused(), 0u);  // nothing was written: nothing to wait for
    EXPECT_LT(took, 3000ms);        // and no wait on the driver that could hang
    EXPECT_FALSE(port.MonitorRunning());

    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(recorder.ByteCount(), bytesAtClose);  // no callback after Close
    sending = false;
    sender.join();
}

// The wait for a driver's output queue, on the tick clock: the queue says
// `looks` in turn (the last one from then on).
struct OutputWaitRow {
    const char* name;
    std::vector<uint32_t> looks;
    uint32_t baudRate;
    int giveUpAtCall;  // the waiter's answer turns false at this call (0: never)
    bool emptied;
    uint32_t waitedMs;
};

TEST(WaitForOutputToLeave, EndsWhenTheQueueEmptiesOrItsLimitHasPassed) {
    constexpr uint32_t kSliceMs = 10;
    // 4096 bytes at 19200 bit/s: 2560 ms at 12 bits a byte, twice over and the slack.
    constexpr uint32_t kLimitAt19200 = kOutputSlackMs + 2 * 2560;
    constexpr uint32_t kLimitAt1200 = kOutputSlackMs + 2 * 40960;
    const OutputWaitRow rows[] = {
        {"empty at the first look", {0}, 19200, 0, true, 0},
        {"empties at the fourth look", {300, 200, 100, 0}, 19200, 0, true, 3 * kSliceMs},
        {"held by its handshake: the limit for what it held", {4096}, 19200, 0, false, kLimitAt19200 + kSliceMs},
        {"a slower line waits longer", {4096}, 1200, 0, false, kLimitAt1200 + kSliceMs},
        {"given up by the waiter", {500}, 19200, 3, false, 3 * kSliceMs},
    };
    for (const OutputWaitRow& row : rows) {
        SCOPED_TRACE(row.name);
        ManualClock clock(0xFFFFF000u);  // the count wraps through 0 on the way
        clock.Install();
        size_t look = 0;
        const auto queued = [&] { return row.looks[std::min(look++, row.looks.size() - 1)]; };
        int calls = 0;
        const auto whileWaiting = [&](uint32_t) { return ++calls != row.giveUpAtCall; };
        const uint32_t start = clock.Now();
        EXPECT_EQ(WaitForOutputToLeave(queued, row.baudRate, kSliceMs, whileWaiting) == OutputLeaving::Emptied,
                  row.emptied);
        EXPECT_EQ(clock.Now() - start, row.waitedMs);
    }
}

}  // namespace
