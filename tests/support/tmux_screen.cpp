#include "support/tmux_screen.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/argv_pointers.h"

extern char** environ;

namespace {

constexpr const char* kSession = "screen";

// Settings of the test's own server, none of the user's: the pane stays
// when its program ends (for its status), no status line takes a row.
constexpr const char* kSettings =
    "set -g remain-on-exit on\n"
    "set -g status off\n";

// This process's environment but for $TMUX: a test run inside a user's
// tmux must not make our client think of that session.
std::vector<std::string> EnvironmentWithoutTmux() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "TMUX=", 5) != 0 && std::strncmp(*entry, "TMUX_PANE=", 10) != 0) env.emplace_back(*entry);
    }
    return env;
}

}  // namespace

TmuxScreen::TmuxScreen(const std::vector<std::string>& command, int columns, int rows) {
    std::string folder = (std::filesystem::temp_directory_path() / "tmux-screen-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        m_error = "no folder for the tmux server: " + std::string(std::strerror(errno));
        return;
    }
    m_folder = folder;
    m_socket = m_folder + "/socket";
    std::ofstream(m_folder + "/tmux.conf") << kSettings;
    std::vector<std::string> args = {"new-session", "-d",  "-s", kSession, "-x", std::to_string(columns),
                                     "-y",          std::to_string(rows), "--"};
    args.insert(args.end(), command.begin(), command.end());
    const Output started = Tmux(args);
    m_started = started.status == 0;
    if (!m_started) m_error = "tmux new-session: status " + std::to_string(started.status) + ": " + started.text;
}

TmuxScreen::~TmuxScreen() {
    if (m_folder.empty()) return;
    Tmux({"kill-server"});
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

TmuxScreen::Output TmuxScreen::Tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-S", m_socket, "-f", m_folder + "/tmux.conf"});
    Output output;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return output;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<std::string> env = EnvironmentWithoutTmux();
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, "tmux", &actions, nullptr, ArgvPointers(args).data(), ArgvPointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) output.text.append(buffer, static_cast<size_t>(n));
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) output.status = WEXITSTATUS(status);
    } else {
        output.text = "cannot start tmux: " + std::string(std::strerror(spawned));
    }
    ::close(pipeFds[0]);
    return output;
}

std::vector<std::string> TmuxScreen::Rows() {
    std::vector<std::string> rows;
    // A dead pane's screen from a row up: tmux scrolls it up one to say
    // that the pane is dead, which takes the program's first row into the
    // history. (Not the whole history: tmux keeps there also what a clear
    // from the top of the screen cleared.)
    const bool dead = Tmux({"display-message", "-p", "-t", kSession, "#{pane_dead}"}).text == "1\n";
    std::istringstream lines(Tmux({"capture-pane", "-p", "-S", dead ? "-1" : "0", "-t", kSession}).text);
    for (std::string row; std::getline(lines, row);) rows.push_back(row.erase(row.find_last_not_of(' ') + 1));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::string TmuxScreen::Screen() {
    std::string text;
    for (const std::string& row : Rows()) text += row + "\n";
    return text;
}

bool TmuxScreen::WaitFor(const std::function<bool(const std::string&)>& holds, std::chrono::milliseconds limit,
                         std::string* last) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const std::string screen = Screen();
        if (last != nullptr) *last = screen;
        if (holds(screen)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TmuxScreen::WaitForText(const std::string& text, std::chrono::milliseconds limit) {
    return WaitFor([&text](const std::string& screen) { return screen.find(text) != std::string::npos; }, limit);
}

void TmuxScreen::SendKeys(const std::string& keys) { Tmux({"send-keys", "-t", kSession, keys}); }

std::optional<int> TmuxScreen::WaitExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // "1:130:" once the program has ended, "1::15" when a signal ended
        // it (its status then 128 + n, as a shell says it); "0::" before.
        std::istringstream dead(Tmux({"display-message", "-p", "-t", kSession,
                                      "#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}:#{pid}"}).text);
        std::string isDead, status, signalNumber, server;
        std::getline(dead, isDead, ':');
        std::getline(dead, status, ':');
        std::getline(dead, signalNumber, ':');
        std::getline(dead, server);
        if (isDead == "1" && !status.empty()) return std::stoi(status);
        if (isDead == "1" && !signalNumber.empty()) return 128 + std::stoi(signalNumber);
        // "1::": the terminal closed, the program not yet reaped. tmux
        // hears its end by SIGCHLD, which is lost when it comes while
        // libutempter's handler stands in for tmux's (as it does around
        // the pane's closing, just when the program ends): the signal
        // again makes the server look.
        if (isDead == "1" && !server.empty()) ::kill(static_cast<pid_t>(std::stol(server)), SIGCHLD);
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
