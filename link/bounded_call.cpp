#include "link/bounded_call.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/termination.h"
#include "platform/tick.h"

namespace {

// How often the wait looks at the clock and for a request to end.
constexpr uint32_t kLookMs = 50;

// Shared by the waiter and the thread: whichever ends last frees it.
struct Call {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};

void RunOnItsOwn(const std::shared_ptr<Call>& call, const std::function<void()>& work) {
    work();
    {
        const std::lock_guard<std::mutex> hold(call->lock);
        call->done = true;
    }
    call->ended.notify_all();
}

}  // namespace

BoundedEnd RunBounded(std::function<void()> work, uint32_t start, uint32_t limitMs) {
    auto call = std::make_shared<Call>();
    std::thread([call, work = std::move(work)] { RunOnItsOwn(call, work); }).detach();
    std::unique_lock<std::mutex> hold(call->lock);
    for (;;) {
        if (call->done) return BoundedEnd::Done;
        const uint32_t spent = platform::GetTickCount() - start;
        const bool stopped = platform::PendingTermination() != 0;
        if (stopped) return BoundedEnd::Stopped;
        if (spent >= limitMs) return BoundedEnd::TimedOut;
        // Real slices, as a connect polls its socket: a test clock that jumps at
        // every wait must not run the limit out before the lookup has had its time.
        platform::SystemClock().WaitFor(call->ended, hold, std::min(kLookMs, limitMs - spent));
    }
}
