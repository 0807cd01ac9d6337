#pragma once
// Reading a descriptor that nobody may ever write to (standard input on a
// terminal nobody types on, a scanner that is never used) on a thread of
// its own, in a way that the program can end without waiting for a byte.
//
// POSIX: each read first waits in poll() on the descriptor and on a pipe
// of its own, which Stop() writes to: a read under way ends at once.
// Windows: a blocking read cannot be ended from outside (a console's
// ReadFile waits for its line whatever is cancelled), so Stop() only makes
// every read after it, and the one under way once it returns, say it was
// stopped; the thread that reads is to be left to the process's end
// (StopEndsRead() says which).
#include <atomic>
#include <cstddef>

namespace platform {

class StoppableInput {
public:
    static constexpr long long kStopped = -2;

    explicit StoppableInput(int fd);
    ~StoppableInput();
    StoppableInput(const StoppableInput&) = delete;
    StoppableInput& operator=(const StoppableInput&) = delete;

    // Waits for bytes and reads them: their count, 0 at the input's end,
    // -1 when it fails (the host's error in errno or GetLastError),
    // kStopped once Stop() was called. One thread reads.
    long long Read(void* buffer, size_t length);
    // From any thread, as often as wanted.
    void Stop();
    // Whether Stop() ends a Read that is waiting: the reading thread can be joined.
    static bool StopEndsRead();

private:
    int m_fd;
    std::atomic<bool> m_stopped{false};
    int m_wake[2] = {-1, -1};  // POSIX: the pipe Stop() writes to
};

}  // namespace platform
