/*
 * Starts the console program with its three standard streams redirected, gathers what it writes
 * and finds its exit status. The constructor makes the pipes or pty and spawns; after that, output
 * moves into m_out and m_err only when some call reaches Collect, since no thread reads in the
 * background. The waiting methods therefore loop over Collect in short polls until their text, the
 * end or a deadline comes. m_status stays empty until Collect has reaped the child, and it guards
 * against signalling a pid that is no longer ours.
 */
#include "cli_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/argv_pointers.h"

extern char** environ;

namespace {

// The "=" is part of the comparison, so an extra TRMX_COM1 replaces "TRMX_COM1=..." but leaves
// "TRMX_COM17=..." alone.
std::vector<std::string> EnvironmentWith(const CliProcess::Environment& extra) {
    std::vector<std::string> all;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : extra) replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (!replaced) all.push_back(entry);
    }
    for (const auto& [name, value] : extra) all.push_back(name + "=" + value);
    return all;
}

// Appends what `fd` has; false at its end (a pty's master reports EIO then).
bool Drain(int fd, std::string* into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into->append(buffer, static_cast<size_t>(n));
            continue;
        }
        // True means nothing more for now, with the stream still open; an interrupted read is left
        // to the next Collect.
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, ErrorTo errorTo, const Environment& extra) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    // Standard input is a pipe of the test's: nothing comes until it types.
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    int errRead = -1;
    int errWrite = -1;
    if (errorTo == ErrorTo::Terminal) {
        if (::openpty(&errRead, &errWrite, nullptr, nullptr, nullptr) != 0) return;
    } else {
        int err[2];
        if (::pipe2(err, O_CLOEXEC) != 0) return;
        errRead = err[0];
        errWrite = err[1];
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite, STDERR_FILENO);
    // The descriptors from openpty lack close-on-exec, so the child would keep them, and others
    // inherited from the test, without this.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<std::string> argv = {TRMX_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = EnvironmentWith(extra);
    const int spawned =
        posix_spawn(&m_pid, TRMX_CLI_PATH, &actions, nullptr, ArgvPointers(argv).data(), ArgvPointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(errWrite);
    m_inFd = in[1];
    m_outFd = out[0];
    m_errFd = errRead;
    // Drain reads until EAGAIN; on a blocking descriptor it would hang there and Collect would
    // overrun its waitMs.
    fcntl(m_outFd, F_SETFL, O_NONBLOCK);
    fcntl(m_errFd, F_SETFL, O_NONBLOCK);
    if (spawned != 0) {
        // A pid of -1 makes Wait, Signal and the destructor skip the child.
        m_pid = -1;
        return;
    }
    // A pidfd becomes readable when the process ends, so one poll can wait for output and exit
    // together.
    m_pidFd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
}

CliProcess::~CliProcess() {
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, SIGKILL);
        Wait(std::chrono::seconds(5));
    }
    for (int fd : {m_pidFd, m_outFd, m_errFd, m_inFd}) {
        if (fd >= 0) ::close(fd);
    }
}

bool CliProcess::Collect(int waitMs) {
    pollfd fds[3] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}, {m_pidFd, POLLIN, 0}};
    ::poll(fds, 3, waitMs);
    Drain(m_outFd, &m_out);
    Drain(m_errFd, &m_err);
    if (!(fds[2].revents & POLLIN)) return true;
    // Ended: what it wrote last is in the pipes already.
    Drain(m_outFd, &m_out);
    Drain(m_errFd, &m_err);
    int status = 0;
    // The child has ended, so this does not block. Death by SIGTERM (15) gives 128 + 15 = 143, as
    // a shell reports it.
    if (::waitpid(m_pid, &status, 0) == m_pid) m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

bool CliProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds limit) {
    return WaitUntilHolds(m_out, text, limit);
}

bool CliProcess::WaitForErrorOutput(const std::string& text, std::chrono::milliseconds limit) {
    return WaitUntilHolds(m_err, text, limit);
}

// `collected` refers to m_out or m_err, which Collect extends. The text is looked for before
// m_status, so a match in the last output still counts, as does one from before the call.
bool CliProcess::WaitUntilHolds(const std::string& collected, const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (collected.find(text) == std::string::npos) {
        if (m_status || m_pid < 0 || std::chrono::steady_clock::now() > deadline) return false;
        Collect(50);
    }
    return true;
}

void CliProcess::Type(const std::string& text) {
    std::signal(SIGPIPE, SIG_IGN);  // a program that has ended reads no more: not the test's end
    // A write may take only part of the text; `done` marks where the next one resumes.
    for (size_t done = 0; m_inFd >= 0 && done < text.size();) {
        const ssize_t n = ::write(m_inFd, text.data() + done, text.size() - done);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) done += static_cast<size_t>(n);
    }
}

void CliProcess::CloseInput() {
    if (m_inFd >= 0) ::close(m_inFd);
    // Keeps a later Type from writing to, and the destructor from closing, a descriptor number
    // that may have been reused.
    m_inFd = -1;
}

void CliProcess::Signal(int signalNumber) {
    if (m_pid > 0 && !m_status) ::kill(m_pid, signalNumber);
}

void CliProcess::SignalAndCollect(int signalNumber) {
    Signal(signalNumber);
    Collect(0);
}

// Empty if the limit passed or nothing was started; a child still running is left alone, so Wait
// can be called again.
std::optional<int> CliProcess::Wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!m_status && m_pid > 0 && std::chrono::steady_clock::now() < deadline) Collect(50);
    return m_status;
}

CliResult RunCliProcess(const std::vector<std::string>& args, CliProcess::ErrorTo errorTo,
                        const CliProcess::Environment& extra) {
    CliProcess process(args, errorTo, extra);
    const std::optional<int> status = process.Wait();
    // -1 stands for no exit status within Wait's default limit; the destructor then kills a child
    // still running.
    return CliResult{status.value_or(-1), process.Out(), process.Err()};
}
