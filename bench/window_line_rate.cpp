// One flash piece through the window at a real line rate: the program on a
// private X server, COM1 the simulated unit paced to the rate, the operator
// played by xdotool. Prints the line-rate efficiency of the piece, the
// window's CPU time over it (from the click on Execute), the longest time
// the window went without handling its events (its own debug line), and,
// seen from outside, how long it took to answer a desktop's ping sent
// every kPingEveryMs during the piece.
//
//   bench_window_line_rate [--baud B] [--size BYTES]   (default 19200, 262144: about 137 s)
#include <wx/app.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "gui/dialog_units.h"
#include "res/templates.h"
#include "sim/sim_process.h"
#include "template_geometry.h"
#include "window_ping.h"
#include "x_session.h"

namespace {

using namespace guitest;
using Clock = std::chrono::steady_clock;

// User plus system time of a process, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Pings a window from a thread of its own, one ping every kPingEveryMs
// (or once the previous one is answered, when that takes longer), until
// stopped; keeps how long each answer took and when its ping went out.
class PingWatch {
public:
    static constexpr auto kPingEveryMs = std::chrono::milliseconds(20);
    // A desktop greys a window out after about this long without an answer.
    static constexpr auto kGiveUp = std::chrono::milliseconds(5000);
    static constexpr auto kSlow = std::chrono::milliseconds(100);

    PingWatch(const std::string& display, std::string window)
        : m_pinger(display), m_window(std::move(window)), m_start(Clock::now()), m_thread([this] { Run(); }) {}
    ~PingWatch() { Stop(); }

    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    // "N pings, none unanswered, longest answer X ms (at T s), median Y ms,
    // K over 100 ms (at T1 s, T2 s, ...)" (after Stop).
    std::string Describe() {
        if (!m_pinger.Usable()) return "no connection to the display for pinging";
        if (m_answers.empty()) return "no ping answered";
        const auto ms = [](std::chrono::microseconds t) { return static_cast<double>(t.count()) / 1000.0; };
        const auto at = [this](Clock::time_point sent) { return std::chrono::duration<double>(sent - m_start).count(); };
        std::string slow;
        size_t slowCount = 0;
        for (const Answer& answer : m_answers) {
            if (answer.took <= kSlow) continue;
            if (++slowCount <= 8) slow += (slow.empty() ? "" : ", ") + Format("%.1f s", at(answer.sent));
        }
        std::vector<Answer> sorted = m_answers;
        std::sort(sorted.begin(), sorted.end(), [](const Answer& a, const Answer& b) { return a.took < b.took; });
        return Format("%zu pings, %zu unanswered within %lld ms, longest answer %.1f ms (ping sent at %.1f s), "
                      "median %.1f ms, %zu over %lld ms",
                      m_answers.size() + m_unanswered, m_unanswered, static_cast<long long>(kGiveUp.count()),
                      ms(sorted.back().took), at(sorted.back().sent), ms(sorted[sorted.size() / 2].took), slowCount,
                      static_cast<long long>(kSlow.count())) +
               (slow.empty() ? "" : " (sent at " + slow + (slowCount > 8 ? ", ..." : "") + ")");
    }

private:
    struct Answer {
        Clock::time_point sent;
        std::chrono::microseconds took;
    };

    template <class... Args>
    static std::string Format(const char* format, Args... args) {
        char text[256];
        std::snprintf(text, sizeof text, format, args...);
        return text;
    }

    void Run() {
        while (!m_stop && m_pinger.Usable()) {
            const auto sent = Clock::now();
            if (const auto took = m_pinger.Ping(m_window, kGiveUp)) {
                m_answers.push_back(Answer{sent, *took});
            } else {
                ++m_unanswered;
            }
            std::this_thread::sleep_until(sent + kPingEveryMs);
        }
    }

    WindowPinger m_pinger;
    std::string m_window;
    Clock::time_point m_start;  // times are said from here
    std::vector<Answer> m_answers;
    size_t m_unanswered = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string Tail(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Run(long baud, size_t size) {
    XServer server;
    Desk desk(server);
    char dir[] = "/tmp/trmx_bench_XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 2;
    const std::string image = std::string(dir) + "/image.bin";
    {
        std::vector<char> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
        std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    }
    const std::string link = std::string(dir) + "/com1";
    SimProcess unit({"--baud", std::to_string(baud), "--link", link, "--flash", std::string(dir) + "/flash.bin",
                     "--verbose"});
    if (unit.Path().empty()) return 2;

    std::map<std::string, std::string> environment = server.Environment();
    environment["TRMX_COM1"] = link;
    environment["TRMX_DEBUG"] = "1";
    const std::string toolLog = std::string(dir) + "/tool.log";
    Process tool({TRMX_TOOL_PATH}, environment, toolLog);
    const auto chooser = desk.WaitForWindow("Serial Port Select", 30s);
    if (!chooser) return 2;
    const WindowUnits chooserUnits(desk.WindowGeometry(*chooser).value_or(Geometry{}), 129);
    desk.MoveTo(chooserUnits.CentreX(ListField(129, 1000)), chooserUnits.CentreY(ListField(129, 1000)));
    desk.Key("Return");
    const auto main = desk.WaitForWindow("TR-MX8QN-L ComTool", 20s);
    if (!main) return 2;
    const WindowUnits mainUnits(desk.WindowGeometry(*main).value_or(Geometry{}), 102);
    for (const auto& [name, value] : server.Environment()) setenv(name.c_str(), value.c_str(), 1);
    const gui::DialogUnits pageFont(gui::TemplateFont(*res::FindTemplate(149)));
    const Geometry frame = mainUnits.Area(ControlRect(102, 1003), 0);
    const WindowUnits page(frame.x, frame.y, pageFont.BaseX(), pageFont.BaseY());
    desk.Click(page.CentreX(ControlRect(149, 1025)), page.CentreY(ControlRect(149, 1025)));
    desk.Type(image);

    const double cpuBefore = CpuSeconds(tool.Pid());
    desk.Click(mainUnits.CentreX(ControlRect(102, 1007)), mainUnits.CentreY(ControlRect(102, 1007)));
    // The clock starts when the unit has the piece's line: from there the
    // go-ahead reply and the payload are on the wire.
    PollUntil([&] { return unit.ErrorOutput().find("<- !1 IFL") != std::string::npos; }, 20s, 2ms);
    const auto start = Clock::now();
    PingWatch pings(server.Display(), *main);
    const bool done = PollUntil([&] { return unit.ErrorOutput().find("(payload complete)") != std::string::npos; },
                                std::chrono::seconds(size * 10 / static_cast<size_t>(baud) * 2 + 30), 5ms);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds(tool.Pid()) - cpuBefore;
    pings.Stop();
    PollUntil([&] { return Tail(toolLog).find("longest time between") != std::string::npos; }, 5s);
    if (!done) {
        std::printf("the piece did not arrive\n");
        return 1;
    }
    const double ideal = static_cast<double>(size + 5) * 10.0 / static_cast<double>(baud);  // "@1 0" CR, payload
    std::printf("one piece of %zu bytes at %ld bit/s through the window\n", size, baud);
    std::printf("  wire time ideal %.3f s, measured %.3f s (the unit's receipt of the line to its last payload byte): efficiency %.2f%%\n",
                ideal, seconds, 100.0 * ideal / seconds);
    std::printf("  window CPU %.3f s = %.2f%% of a core\n", cpu, 100.0 * cpu / seconds);
    const std::string log = Tail(toolLog);
    const size_t at = log.find("longest time between");
    std::printf("  %s", at == std::string::npos ? "no event-gap line\n" : log.substr(at, log.find('\n', at) - at + 1).c_str());
    std::printf("  the desktop's ping during the piece (times from the unit's receipt of the line): %s\n",
                pings.Describe().c_str());
    desk.Key("Escape");
    tool.WaitFor(10s);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    long baud = 19200;
    size_t size = 262144;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--baud") baud = std::atol(argv[i + 1]);
        if (option == "--size") size = static_cast<size_t>(std::atol(argv[i + 1]));
    }
    // wxWidgets on the bench's own display measures the page font as the window does.
    XServer fontServer;
    for (const auto& [name, value] : fontServer.Environment()) setenv(name.c_str(), value.c_str(), 1);
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) return 2;
    const int status = Run(baud, size);
    wxEntryCleanup();
    return status;
}
