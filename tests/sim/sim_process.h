#pragma once
// The simulated unit as a child process: started with its options, the path
// it prints read back, ended with SIGTERM (or awaited when it ends by itself).
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class SimProcess {
public:
    // Starts the sim binary with `args`; Path() is empty when it printed no path in time.
    explicit SimProcess(const std::vector<std::string>& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& Path() const { return m_path; }
    // The exit status once the process has ended within `limit`; nothing otherwise.
    std::optional<int> WaitExit(std::chrono::milliseconds limit);
    // SIGTERM and the exit status.
    std::optional<int> Stop();
    // Sends `signalNumber` (SIGSTOP, SIGCONT...) to the running process.
    void Signal(int signalNumber);
    // Everything the process wrote to stderr so far (for failure messages).
    std::string ErrorOutput();
    // Waits until the process has written `text` to stderr, as the unit
    // says each swap ("unit 2 in"); false when `limit` passed first.
    bool WaitForErrorOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Takes the unit off the line (SIGUSR1), or puts the next one in
    // (SIGUSR2), and waits until the sim says unit `unit` has gone or come;
    // false when it has not said so in time.
    bool TakeUnitAway(unsigned unit);
    bool PutUnitIn(unsigned unit);

private:
    pid_t m_pid = -1;
    int m_pidFd = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    std::string m_path;
    std::string m_errors;
    std::optional<int> m_status;
};

// A fresh temporary file name (not created) for a flash image.
std::string TempFlashPath();
