#pragma once
// The console front end as a child process, as a script or a terminal runs
// it: standard output into a pipe, standard error into a pipe or onto a
// pseudo-terminal, signals sent to it, and its exit status.
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class CliProcess {
public:
    enum class ErrorTo { Pipe, Terminal };
    using Environment = std::vector<std::pair<std::string, std::string>>;

    CliProcess(const std::vector<std::string>& args, ErrorTo errorTo = ErrorTo::Pipe, const Environment& extra = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Collects output until standard output holds `text` (real time, bounded).
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The same for standard error.
    bool WaitForErrorOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Writes `text` to its standard input (a pipe of the test's own), as a
    // person or a barcode scanner types; CloseInput ends that input.
    void Type(const std::string& text);
    void CloseInput();
    void Signal(int signalNumber);
    // Signals it, then takes at once what it has written: all it wrote
    // before the signal is in Out() and Err() on return.
    void SignalAndCollect(int signalNumber);
    // The exit status (128 + n for a signal that killed it) once it ended within `limit`.
    std::optional<int> Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));

    const std::string& Out() const { return m_out; }
    const std::string& Err() const { return m_err; }

private:
    // Reads what is there, waiting at most `waitMs`; false once the process has ended.
    bool Collect(int waitMs);
    bool WaitUntilHolds(const std::string& collected, const std::string& text, std::chrono::milliseconds limit);

    pid_t m_pid = -1;
    int m_pidFd = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    int m_inFd = -1;
    std::string m_out;
    std::string m_err;
    std::optional<int> m_status;
};

// Runs the program to its end.
struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};
CliResult RunCliProcess(const std::vector<std::string>& args, CliProcess::ErrorTo errorTo = CliProcess::ErrorTo::Pipe,
                        const CliProcess::Environment& extra = {});
