// A call that may block for longer than its caller may wait: its result
// when it ends in time, the limit on the program's clock when it does not
// (the call running on and ending later without harm), and a request to end
// the program giving it up at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "link/bounded_call.h"
#include "platform/termination.h"
#include "platform/tick.h"
#include "support/manual_clock.h"

namespace {

using namespace std::chrono_literals;

// What a blocked call shares with the test: released when the test says,
// and seen to end.
struct Blocked {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> ended{false};
};

TEST(BoundedCall, ACallThatEndsInTimeGivesItsResult) {
    auto result = std::make_shared<int>(0);
    EXPECT_EQ(RunBounded([result] { *result = 42; }, platform::GetTickCount(), 5000), BoundedEnd::Done);
    EXPECT_EQ(*result, 42);
}

TEST(BoundedCall, ACallStillBlockedAtTheLimitIsLeftToEndOnItsOwn) {
    auto blocked = std::make_shared<Blocked>();
    {
        const RushingClock clock;  // a second ahead at every look: the 5 s pass at once
        EXPECT_EQ(RunBounded([blocked] { blocked->released.wait(); blocked->ended = true; }, platform::GetTickCount(), 5000),
                  BoundedEnd::TimedOut);
    }
    EXPECT_FALSE(blocked->ended);
    // Released after its waiter has gone, it ends on its own, its shares kept alive.
    blocked->release.set_value();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!blocked->ended && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(blocked->ended);
}

// The request to end stays for the program's life: in a child of its own.
TEST(BoundedCall, ARequestToEndGivesTheWaitUpAtOnce) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        auto blocked = std::make_shared<Blocked>();
        platform::RequestTermination(SIGINT);
        const auto start = std::chrono::steady_clock::now();
        const BoundedEnd end = RunBounded([blocked] { blocked->released.wait(); }, platform::GetTickCount(), 60000);
        const bool atOnce = std::chrono::steady_clock::now() - start < 1s;
        ::_exit(end == BoundedEnd::Stopped && atOnce ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
