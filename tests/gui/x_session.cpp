#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "support/argv_pointers.h"

extern char** environ;

namespace guitest {
namespace {

// The current environment with `overrides` put in.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (overrides.count(name) == 0) merged.push_back(text);
    }
    for (const auto& [name, value] : overrides) merged.push_back(name + "=" + value);
    return merged;
}

// The file that `name` runs, found along PATH as a shell would.
std::string Resolve(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

// Starts `argv`; standard output to `outFd` (or `outputFile`), standard
// error likewise (to /dev/null with `outFd`). The child dies with the test
// process, so that a crashed test leaves no X server or window behind.
pid_t Spawn(std::vector<std::string> argv, const std::map<std::string, std::string>& environment, int outFd,
            const std::string& outputFile) {
    // Everything the child needs is made before fork: after it, only calls
    // that are safe in a child of a threaded process.
    const std::string file = Resolve(argv[0]);
    std::vector<std::string> env = MergedEnvironment(environment);
    std::vector<char*> argvPointers = ArgvPointers(argv);
    std::vector<char*> envPointers = ArgvPointers(env);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid > 0) return pid;

    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the test ended before the line above
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = outFd >= 0 ? outFd : ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = outFd >= 0 ? ::open("/dev/null", O_WRONLY) : out;
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(file.c_str(), argvPointers.data(), envPointers.data());
    ::_exit(127);
}

std::optional<int> StatusOf(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    return -1;  // ended by a signal
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                         std::chrono::milliseconds limit) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = Spawn(argv, environment, fds[1], {});
    ::close(fds[1]);
    CommandResult result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    bool timedOut = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd in = {fds[0], POLLIN, 0};
        if (::poll(&in, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;  // the command closed its output: it is ending
        result.out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (timedOut) ::kill(pid, SIGKILL);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    result.status = timedOut ? -1 : StatusOf(raw).value_or(-1);
    return result;
}

// ---------------------------------------------------------------- Process

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                 const std::string& outputFile)
    : m_pid(Spawn(argv, environment, -1, outputFile)) {}

Process::~Process() { Kill(); }

std::optional<int> Process::WaitFor(std::chrono::milliseconds limit) {
    if (m_status) return m_status;
    PollUntil(
        [this] {
            int raw = 0;
            if (::waitpid(m_pid, &raw, WNOHANG) != m_pid) return false;
            m_status = StatusOf(raw);
            return true;
        },
        limit, 20ms);
    return m_status;
}

bool Process::Running() { return !WaitFor(0ms).has_value(); }

void Process::Kill() {
    if (m_pid <= 0 || m_status) return;
    ::kill(m_pid, SIGTERM);
    if (!WaitFor(2s)) {
        ::kill(m_pid, SIGKILL);
        int raw = 0;
        ::waitpid(m_pid, &raw, 0);
        m_status = -1;
    }
}

// ---------------------------------------------------------------- XServer

XServer::XServer() {
    // Xvfb picks a free display itself and writes its number to this pipe.
    // -noreset: by default the server resets when its last client leaves,
    // and the reset drops every connection still in its handshake. The
    // tests' xdotool calls come and go while the program under test is
    // connecting, so without it the program now and then lost its display
    // before it had one ("Can't create a GtkStyleContext without a display
    // connection").
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    fcntl(fds[1], F_SETFD, 0);  // the server's end is inherited
    m_server.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                              "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                     std::map<std::string, std::string>{}, "/dev/null");
    ::close(fds[1]);
    std::string number;
    PollUntil(
        [&] {
            pollfd in = {fds[0], POLLIN, 0};
            if (::poll(&in, 1, 50) <= 0) return false;
            char c = 0;
            if (::read(fds[0], &c, 1) != 1) return true;  // the server went away
            if (c == '\n') return true;
            number.push_back(c);
            return false;
        },
        10s, 0ms);
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    m_display = ":" + number;
}

std::map<std::string, std::string> XServer::Environment() const {
    // No accessibility bus and no settings daemon: a bare display.
    return {{"DISPLAY", m_display}, {"NO_AT_BRIDGE", "1"}, {"GSETTINGS_BACKEND", "memory"}};
}

// ---------------------------------------------------------------- Desk

CommandResult Desk::Xdotool(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunCommand(argv, m_environment, 5s);
}

// Compared by the name xdotool reads back (_NET_WM_NAME, UTF-8): its own
// name search reads WM_NAME, which GTK fills with COMPOUND_TEXT for a
// Japanese caption, and then matches nothing.
std::optional<std::string> Desk::FindWindow(const std::string& name) const {
    const CommandResult found = Xdotool({"search", "--onlyvisible", "--name", ""});
    if (found.status != 0) return std::nullopt;
    std::istringstream ids(found.out);
    for (std::string id; std::getline(ids, id);) {
        const CommandResult named = Xdotool({"getwindowname", id});
        if (named.status == 0 && named.out == name + "\n") return id;
    }
    return std::nullopt;
}

std::optional<std::string> Desk::WaitForWindow(const std::string& name, std::chrono::milliseconds limit) const {
    std::optional<std::string> window;
    PollUntil(
        [&] {
            window = FindWindow(name);
            return window.has_value();
        },
        limit, 100ms);
    return window;
}

bool Desk::WindowExists(const std::string& name) const { return FindWindow(name).has_value(); }

std::vector<std::string> Desk::VisibleWindows() const {
    std::vector<std::string> windows;
    const CommandResult found = Xdotool({"search", "--onlyvisible", "--name", ""});
    std::istringstream ids(found.out);
    for (std::string id; std::getline(ids, id);) windows.push_back(id);
    return windows;
}

std::string Desk::DescribeVisibleWindows() const {
    std::string described;
    for (const std::string& window : VisibleWindows()) {
        const Geometry at = WindowGeometry(window).value_or(Geometry{});
        // Appended piece by piece: GCC 12's release builds take a chain of
        // operator+ on temporaries for an overlapping copy (-Wrestrict).
        if (!described.empty()) described += ", ";
        described += '"';
        described += WindowName(window).value_or("(gone)");
        described += "\" ";
        for (const auto& [separator, number] : {std::pair{"", at.width}, {"x", at.height}, {"+", at.x}, {"+", at.y}}) {
            described += separator;
            described += std::to_string(number);
        }
    }
    return described.empty() ? "(none mapped)" : "[" + described + "]";
}

std::optional<std::string> Desk::WindowName(const std::string& window) const {
    const CommandResult named = Xdotool({"getwindowname", window});
    if (named.status != 0) return std::nullopt;
    std::string name = named.out;
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

std::optional<Geometry> Desk::WindowGeometry(const std::string& window) const {
    const CommandResult shell = Xdotool({"getwindowgeometry", "--shell", window});
    if (shell.status != 0) return std::nullopt;
    std::map<std::string, int> values;
    std::istringstream lines(shell.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    }
    return Geometry{values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

bool Desk::Click(int x, int y, int button) const {
    return Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)})
               .status == 0;
}

// No --sync: it waits for a motion that never comes when the pointer is
// already there. The server takes the motion before the click either way.
bool Desk::MoveTo(int x, int y) const {
    return Xdotool({"mousemove", std::to_string(x), std::to_string(y)}).status == 0;
}

bool Desk::Key(const std::string& key, int times) const {
    return Xdotool({"key", "--delay", "30", "--repeat", std::to_string(times), key}).status == 0;
}

bool Desk::Type(const std::string& text) const { return Xdotool({"type", "--delay", "30", text}).status == 0; }

bool Desk::Screenshot(const std::string& path) const {
    return RunCommand({"import", "-window", "root", path}, m_environment, 10s).status == 0;
}

int Desk::Colours(const std::string& png, const Geometry& area) const {
    const std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                             std::to_string(area.x) + "+" + std::to_string(area.y);
    const CommandResult counted =
        RunCommand({"convert", png, "-crop", crop, "+repage", "-format", "%k", "info:"}, m_environment, 10s);
    return counted.status == 0 ? std::atoi(counted.out.c_str()) : -1;
}

std::string Desk::Colour(const std::string& png, int x, int y) const {
    const std::string crop = "1x1+" + std::to_string(x) + "+" + std::to_string(y);
    return RunCommand({"convert", png, "-crop", crop, "+repage", "-format", "%[pixel:p{0,0}]", "info:"},
                      m_environment, 10s)
        .out;
}

std::vector<TextLine> Desk::TextLines(const std::string& png, const Geometry& area) const {
    // The part as 8-bit grey levels (binary PGM on standard output).
    const std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                             std::to_string(area.x) + "+" + std::to_string(area.y);
    const CommandResult grey = RunCommand(
        {"convert", png, "-crop", crop, "+repage", "-colorspace", "gray", "-depth", "8", "pgm:-"}, m_environment, 10s);
    std::istringstream header(grey.out);
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    header >> magic >> width >> height >> maximum;
    const auto start = static_cast<size_t>(header.tellg()) + 1;  // one blank after the maximum
    if (grey.status != 0 || magic != "P5" || maximum != 255 || width <= 0 || height <= 0 ||
        grey.out.size() < start + static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return {};
    }
    // Dark: the strokes of black text; its anti-aliased fringes and the
    // light greys of the theme stay above.
    constexpr unsigned char kDark = 128;
    std::vector<TextLine> lines;
    bool inLine = false;
    for (int row = 0; row < height; ++row) {
        int left = width;
        int right = -1;
        for (int column = 0; column < width; ++column) {
            const auto level = static_cast<unsigned char>(grey.out[start + static_cast<size_t>(row * width + column)]);
            if (level < kDark) {
                left = std::min(left, column);
                right = column;
            }
        }
        if (right < 0) {
            inLine = false;
            continue;
        }
        if (!inLine) lines.push_back({row, row, left, right});
        TextLine& line = lines.back();
        line.bottom = row;
        line.left = std::min(line.left, left);
        line.right = std::max(line.right, right);
        inLine = true;
    }
    return lines;
}

}  // namespace guitest
