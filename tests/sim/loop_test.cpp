// The unit's I/O loop in this process, on a pty whose master plays the tool,
// going by a clock that the test moves: a silence ends when the test says
// so, not when real time has passed. SIGUSR1 and SIGUSR2 that the test sends
// to this process swap the loop's unit, as they do the program's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

#include "sim/fixture.h"
#include "sim/options.h"
#include "sim/served_line.h"
#include "sim/server.h"
#include "support/pty_peer.h"

namespace {

using namespace std::chrono_literals;
using Clock = sim::Server::Clock;

// A unit without flash on the slave of a pty (served as a device), its loop
// on a thread of its own.
class LoopOnPty {
public:
    explicit LoopOnPty(const sim::Options& options) : m_options(options), m_fixture(m_options, nullptr) {
        std::string error;
        EXPECT_TRUE(m_line.OpenDevice(m_tool.SlavePath(), &error)) << error;
        m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Blocked before the loop's thread starts, so that no thread of this
        // process takes them: they wait for the loop's signalfd.
        sigset_t swaps;
        sigemptyset(&swaps);
        sigaddset(&swaps, SIGUSR1);
        sigaddset(&swaps, SIGUSR2);
        EXPECT_EQ(::pthread_sigmask(SIG_BLOCK, &swaps, nullptr), 0);
        m_swap = ::signalfd(-1, &swaps, SFD_NONBLOCK | SFD_CLOEXEC);
        m_server = std::make_unique<sim::Server>(m_options, m_line, m_fixture, m_stop, m_swap, [this] { return Now(); });
        m_thread = std::thread([this] { m_server->Run(); });
    }
    ~LoopOnPty() {
        const uint64_t stop = 1;
        EXPECT_EQ(::write(m_stop, &stop, sizeof stop), static_cast<ssize_t>(sizeof stop));
        m_thread.join();
        ::close(m_stop);
        ::close(m_swap);
    }
    PtyPeer& Tool() { return m_tool; }
    void Advance(std::chrono::milliseconds step) { m_elapsedMs += step.count(); }
    // The signal waits for the loop before this returns, so the loop takes
    // it before any byte the tool sends after.
    void Swap(int signalNumber) { ::kill(::getpid(), signalNumber); }
    // Waits until the loop has read all that the tool has sent. It took the
    // time for those bytes before it read them, so a later Advance is too
    // late for them.
    bool ReadAll() {
        return Eventually([this] {
            pollfd input = {m_line.Fd(), POLLIN, 0};  // moves what the master wrote into the input
            int waiting = 0;
            return ::poll(&input, 1, 0) == 0 && ::ioctl(m_line.Fd(), FIONREAD, &waiting) == 0 && waiting == 0;
        });
    }

private:
    Clock::time_point Now() const { return Clock::time_point(1h + std::chrono::milliseconds(m_elapsedMs.load())); }

    PtyPeer m_tool;
    sim::Options m_options;
    sim::Fixture m_fixture;
    sim::ServedLine m_line;
    int m_stop = -1;
    int m_swap = -1;
    std::atomic<int64_t> m_elapsedMs{0};
    std::unique_ptr<sim::Server> m_server;
    std::thread m_thread;
};

sim::Options Silent(uint32_t ms, uint32_t faultOn) {
    sim::Options options;
    options.faults.silentForMs = ms;
    options.faults.faultOn = faultOn;
    return options;
}

TEST(SilentFor, TheNthLineAndAllThatComesForTheGivenTimeAreDroppedThenTheUnitAnswersAgain) {
    LoopOnPty loop(Silent(5000, 2));
    loop.Tool().Send("?1 IA1\r");
    EXPECT_EQ(loop.Tool().Receive(16), Bytes("@1 0 TR-MX8QN-L\r"));
    // Command 2 starts the silence; the line that comes with it is not heard either.
    loop.Tool().Send("!1 I00 0 1\r!1 I00 1 1\r");
    ASSERT_TRUE(loop.ReadAll());
    loop.Advance(4999ms);
    loop.Tool().Send("!1 I00 2 1\r");
    ASSERT_TRUE(loop.ReadAll());
    loop.Advance(1ms);
    // A reply to any of those lines would come first, and a line that had
    // taken effect would read 1.
    loop.Tool().Send("?1 I00 0\r?1 I00 1\r?1 I00 2\r");
    EXPECT_EQ(loop.Tool().Receive(27), Bytes("@1 0 0 0\r@1 0 1 0\r@1 0 2 0\r"));
}

TEST(SilentFor, NoTimeAtAllDropsTheLineAlone) {
    LoopOnPty loop(Silent(0, 1));
    loop.Tool().Send("!1 I00 0 1\r?1 I00 0\r");
    EXPECT_EQ(loop.Tool().Receive(9), Bytes("@1 0 0 0\r"));
}

}  // namespace

// ---------------------------------------------------------------- units swapped

// The faults hit the first unit alone: the second shows what the first left.
sim::Options FaultyFirstUnit(sim::Options options) {
    options.faultUnit = 1;
    return options;
}

TEST(SwappedUnit, AReplyTheUnitHadNotSentYetGoesWithIt) {
    sim::Options late;
    late.faults.lateReplyMs = 1000;
    LoopOnPty loop(FaultyFirstUnit(late));
    loop.Tool().Send("?1 IA1\r");
    ASSERT_TRUE(loop.ReadAll());
    loop.Swap(SIGUSR2);
    // Answered at once: the second unit is in.
    loop.Tool().Send("?1 I00 0\r");
    EXPECT_EQ(loop.Tool().Receive(9), Bytes("@1 0 0 0\r"));
    loop.Advance(1000ms);
    // The first unit's reply, due now, would come before this one.
    loop.Tool().Send("?1 I00 1\r");
    EXPECT_EQ(loop.Tool().Receive(9), Bytes("@1 0 1 0\r"));
}

TEST(SwappedUnit, ASilenceEndsWithTheUnit) {
    LoopOnPty loop(FaultyFirstUnit(Silent(5000, 1)));
    loop.Tool().Send("!1 I00 0 1\r");
    ASSERT_TRUE(loop.ReadAll());
    loop.Swap(SIGUSR2);
    loop.Tool().Send("?1 I00 0\r");
    EXPECT_EQ(loop.Tool().Receive(9), Bytes("@1 0 0 0\r"));
}

TEST(SwappedUnit, ALineBegunForTheUnitTakenAwayIsNotTheNextUnitsAndNothingIsHeardMeanwhile) {
    LoopOnPty loop(sim::Options{});
    loop.Tool().Send("?1 I");
    ASSERT_TRUE(loop.ReadAll());
    loop.Swap(SIGUSR1);
    loop.Tool().Send("A1\r?1 IA1\r");
    ASSERT_TRUE(loop.ReadAll());
    loop.Swap(SIGUSR2);
    loop.Tool().Send("?1 I00 0\r");
    // Neither the line begun nor the one sent while away is answered.
    EXPECT_EQ(loop.Tool().Receive(9), Bytes("@1 0 0 0\r"));
}
