#pragma once
// What the window tests need around the program: a private X server
// (Xvfb on a display number it picks itself), child processes with a time
// limit, and xdotool / ImageMagick driven like an operator with a camera.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace guitest {

using namespace std::chrono_literals;

// Result of a finished helper command.
struct CommandResult {
    int status = -1;  // exit status, -1 when it did not end in time or was killed
    std::string out;  // standard output
};

// Runs `argv` with `environment` added, ends it when it takes longer than
// `limit` (the helpers never hang a test).
CommandResult RunCommand(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                         std::chrono::milliseconds limit = 5s);

// A child process; killed when the object goes, if still running.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
            const std::string& outputFile = "/dev/null");
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return m_pid; }
    // The exit status once it has ended within `limit`; nothing otherwise.
    std::optional<int> WaitFor(std::chrono::milliseconds limit);
    bool Running();
    void Kill();

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Xvfb on a free display, 1280 x 1024 x 24, stopped with the object.
class XServer {
public:
    XServer();
    const std::string& Display() const { return m_display; }
    // The environment a GTK program needs on this display, without a session bus.
    std::map<std::string, std::string> Environment() const;

private:
    std::optional<Process> m_server;
    std::string m_display;
};

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// One line of dark text in a part of a screenshot, in pixels of that part:
// the rows it covers and the columns its ink reaches.
struct TextLine {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    int Width() const { return right - left + 1; }
};

// The operator's hands and eyes on one display.
class Desk {
public:
    explicit Desk(const XServer& server) : m_environment(server.Environment()) {}

    // The id of a mapped window with exactly this name, once it exists (within `limit`).
    std::optional<std::string> WaitForWindow(const std::string& name, std::chrono::milliseconds limit = 20s) const;
    bool WindowExists(const std::string& name) const;
    std::optional<std::string> FindWindow(const std::string& name) const;
    // The ids of all mapped windows (menus and pickers included).
    std::vector<std::string> VisibleWindows() const;
    // The mapped windows, each as its name and place, for a failure message.
    std::string DescribeVisibleWindows() const;
    // A window's name as xdotool reads it (UTF-8), nothing when it is gone.
    std::optional<std::string> WindowName(const std::string& window) const;
    std::optional<Geometry> WindowGeometry(const std::string& window) const;
    bool MoveTo(int x, int y) const;
    bool Click(int x, int y, int button = 1) const;
    // One key (xdotool's names: Return, Escape, Down, ...), `times` times.
    bool Key(const std::string& key, int times = 1) const;
    bool Type(const std::string& text) const;
    // The whole screen as a PNG at `path`.
    bool Screenshot(const std::string& path) const;
    // The number of different colours in a part of a screenshot (1: nothing drawn there).
    int Colours(const std::string& png, const Geometry& area) const;
    // The colour of one pixel of a screenshot, as ImageMagick names it.
    std::string Colour(const std::string& png, int x, int y) const;
    // The lines of dark text in a part of a screenshot, top to bottom: runs
    // of pixel rows that hold dark pixels, parted by rows without any.
    std::vector<TextLine> TextLines(const std::string& png, const Geometry& area) const;

private:
    CommandResult Xdotool(const std::vector<std::string>& arguments) const;

    std::map<std::string, std::string> m_environment;
};

// Waits until `condition` holds, polling; false when `limit` passed first.
template <class Condition>
bool PollUntil(Condition condition, std::chrono::milliseconds limit, std::chrono::milliseconds pace = 50ms);

}  // namespace guitest

#include <thread>

template <class Condition>
bool guitest::PollUntil(Condition condition, std::chrono::milliseconds limit, std::chrono::milliseconds pace) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pace);
    }
}
