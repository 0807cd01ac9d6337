/*
 * Runs a simulator binary as a child process and gives tests its first output line, its stderr and
 * its exit status. The constructor spawns it with both output streams on pipes and waits up to
 * five seconds for one line on stdout, which becomes the path. Later calls work on the stored pid,
 * a pidfd for timed waits, and a stderr buffer that only grows. Once the exit status has been
 * collected it is cached, and from then on waiting, signalling and stopping leave the pid alone.
 * The destructor stops the child before it closes the descriptors that stopping relies on.
 */
#include "sim_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Reads one byte at a time, so nothing beyond the newline is taken from the pipe. End of file
// before a newline gives false, although `line` may then hold a partial text.
bool ReadLineWithin(int fd, std::string* line, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd in = {fd, POLLIN, 0};
        if (::poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0) return false;
        if (c == '\n') return true;
        line->push_back(c);
    }
}

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // Nothing else of the test's: an inherited pty descriptor would keep a
    // line open that the test means to close.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<std::string> all = {TRMX_SIM_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of `all`, which must stay unchanged until the spawn has
    // returned.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, TRMX_SIM_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends are closed by now; otherwise the pipes would not reach their end
    // when the child exits.
    m_stdout = out[0];
    m_stderr = err[0];
    // ErrorOutput() reads until nothing is left and would block here without this flag.
    fcntl(m_stderr, F_SETFL, O_NONBLOCK);
    if (spawned != 0) {
        m_pid = -1;
        return;
    }
    m_pidFd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    std::string line;
    if (ReadLineWithin(m_stdout, &line, std::chrono::seconds(5))) m_path = line;
}

SimProcess::~SimProcess() {
    Stop();
    for (int fd : {m_pidFd, m_stdout, m_stderr}) {
        if (fd >= 0) ::close(fd);
    }
}

std::optional<int> SimProcess::WaitExit(std::chrono::milliseconds limit) {
    if (m_status || m_pid < 0) return m_status;
    // A pidfd becomes readable when its process ends, so the wait has a limit and the waitpid()
    // after it need not block.
    pollfd done = {m_pidFd, POLLIN, 0};
    if (::poll(&done, 1, static_cast<int>(limit.count())) <= 0) return std::nullopt;
    int status = 0;
    if (::waitpid(m_pid, &status, 0) != m_pid) return std::nullopt;
    // Death by signal follows the shell's convention: SIGTERM, 15, gives 143.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_status;
}

void SimProcess::Signal(int signalNumber) {
    // A reaped pid may be given to another process, so a known status stops the signal.
    if (!m_status && m_pid >= 0) ::kill(m_pid, signalNumber);
}

std::optional<int> SimProcess::Stop() {
    if (m_status || m_pid < 0) return m_status;
    ::kill(m_pid, SIGTERM);
    // A child halted by SIGSTOP does not act on SIGTERM, but SIGKILL ends it even so.
    if (!WaitExit(std::chrono::seconds(5))) {
        ::kill(m_pid, SIGKILL);
        WaitExit(std::chrono::seconds(5));
    }
    return m_status;
}

std::string SimProcess::ErrorOutput() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_stderr, buffer, sizeof buffer);
        if (n <= 0) break;
        m_errors.append(buffer, static_cast<size_t>(n));
    }
    return m_errors;
}

bool SimProcess::WaitForErrorOutput(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The search covers all stderr text since the start, so text that arrived before this call
    // counts too.
    while (ErrorOutput().find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd more = {m_stderr, POLLIN, 0};
        // Readable at the end of the output too: a process that has gone says no more.
        if (::poll(&more, 1, static_cast<int>(left.count())) > 0 && (more.revents & POLLIN) == 0) {
            return ErrorOutput().find(text) != std::string::npos;
        }
    }
    return true;
}

bool SimProcess::TakeUnitAway(unsigned unit) {
    Signal(SIGUSR1);
    return WaitForErrorOutput("unit " + std::to_string(unit) + " away");
}

bool SimProcess::PutUnitIn(unsigned unit) {
    Signal(SIGUSR2);
    return WaitForErrorOutput("unit " + std::to_string(unit) + " in");
}

std::string TempFlashPath() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/trmx_sim_flash_XXXXXX";
    // mkstemp() fills in the pattern and creates the file, which is removed again so that only the
    // name is left.
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) {
        ::close(fd);
        ::unlink(pattern.c_str());
    }
    return pattern;
}
