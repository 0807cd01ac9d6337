#pragma once
// The fixture of the window tests that run the program against the
// simulated unit: a temporary folder, the unit on a pty behind a link in it,
// the program with COM1 on that link, the port chosen and the main window
// measured. A page's controls are placed in its own font's dialog units,
// measured with the window's own conversion (wxWidgets on the test's X
// server, see wx_test_main.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "gui/dialog_units.h"
#include "named_wait.h"
#include "res/templates.h"
#include "sim/sim_process.h"
#include "template_geometry.h"
#include "wx_test_main.h"
#include "x_session.h"

namespace guitest {

inline constexpr const char* kPortChooser = "Serial Port Select";
inline constexpr const char* kMainWindow = "TR-MX8QN-L ComTool";
inline constexpr int kMainTemplate = 102;
inline constexpr int kFrame = 1003;
inline constexpr int kExecute = 1007;
inline constexpr int kLogPane = 1008;

// How often `text` occurs in `log`.
inline int Count(const std::string& log, const std::string& text) {
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
}

class UnitAndToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartShotFolder();
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/trmx_gui_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_link = m_dir + "/com1";
        m_flash = m_dir + "/flash.bin";
    }

    void TearDown() override {
        m_tool.reset();
        m_sim.reset();  // removes its link
        for (const std::string& file : m_files) ::unlink(file.c_str());
        ::unlink(m_flash.c_str());
        ::rmdir(m_dir.c_str());
    }

    // The unit (with `unitOptions`) behind the link, then the program (with
    // `toolOptions`) with COM1 on that link; waits for the main window (COM1
    // is chosen with Enter).
    void StartUnitAndTool(std::vector<std::string> unitOptions, std::vector<std::string> toolOptions = {}) {
        unitOptions.insert(unitOptions.end(), {"--link", m_link, "--flash", m_flash, "--verbose"});
        m_sim = std::make_unique<SimProcess>(unitOptions);
        ASSERT_FALSE(m_sim->Path().empty()) << "the simulated unit did not start: " << m_sim->ErrorOutput();

        std::map<std::string, std::string> environment = TestServer().Environment();
        environment["TRMX_COM1"] = Com1();
        environment["TRMX_DEBUG"] = "1";  // its debug lines say when a transfer has ended
        toolOptions.insert(toolOptions.begin(), TRMX_TOOL_PATH);
        m_toolOutput = Shot("program.log");
        m_tool = std::make_unique<Process>(toolOptions, environment, m_toolOutput);

        // The first window of a fresh process: generous, a loaded machine starts GTK slowly.
        std::optional<std::string> chooser;
        ASSERT_TRUE(AwaitWindow(m_desk, kPortChooser, 30s, chooser));
        const WindowUnits chooserUnits(m_desk.WindowGeometry(*chooser).value_or(Geometry{}), 129);
        const res::Rect list = ListField(129, 1000);
        m_desk.MoveTo(chooserUnits.CentreX(list), chooserUnits.CentreY(list));  // the keyboard follows the pointer
        m_desk.Key("Return");

        std::optional<std::string> main;
        ASSERT_TRUE(AwaitWindow(m_desk, kMainWindow, 20s, main));
        m_mainId = *main;
        const Geometry geometry = m_desk.WindowGeometry(*main).value_or(Geometry{});
        m_main = std::make_unique<WindowUnits>(geometry, kMainTemplate);
        ASSERT_TRUE(m_main->MatchesTemplate()) << "main window " << geometry.width << "x" << geometry.height;
        m_frame = m_main->Area(ControlRect(kMainTemplate, kFrame), 0);

        // The log pane's text, without its border and the scroll bars along its right and bottom edges.
        m_log = m_main->Area(ControlRect(kMainTemplate, kLogPane), 4);
        m_log.width -= 20;
        m_log.height -= 20;
    }

    // What the program's COM1 is mapped to, once the unit is there: the link.
    virtual std::string Com1() { return m_link; }

    // The units of a page lying over the frame, in its own font.
    WindowUnits PageUnits(int templateId) const {
        const gui::DialogUnits font(gui::TemplateFont(*res::FindTemplate(templateId)));
        return WindowUnits(m_frame.x, m_frame.y, font.BaseX(), font.BaseY());
    }

    void ClickMain(int control) {
        const res::Rect& rect = ControlRect(kMainTemplate, control);
        m_desk.Click(m_main->CentreX(rect), m_main->CentreY(rect));
    }

    // Escape over the main window ends it; the program ends after closing the
    // port. Only once no command runs: while one waits on the line or lets
    // the window draw between its steps, Escape is refused.
    void CloseAndExpectExit() {
        const res::Rect& rect = ControlRect(kMainTemplate, kExecute);
        m_desk.MoveTo(m_main->CentreX(rect), m_main->CentreY(rect));
        m_desk.Key("Escape");
        EXPECT_TRUE(AwaitExit(*m_tool, "Escape", 10s));
    }

    // The flash transfer has let the window process its messages for the
    // last time: the program says so in its debug output once the title is
    // its own again. From then on the operator's input waits for the command
    // to return, and is taken.
    ::testing::AssertionResult AwaitTransferEnd(int transfers = 1) {
        return Await("the end of flash transfer " + std::to_string(transfers) + " in the program's output", 20s,
                     [&](std::string& seen) {
                         const int ended = Count(FileText(m_toolOutput), "Transfer ended");
                         seen = std::to_string(ended) + " ended (" + m_toolOutput + ")";
                         return ended >= transfers;
                     });
    }

    // The title of the main window as the desktop sees it.
    std::string Title() const { return m_desk.WindowName(m_mainId).value_or("(gone)"); }

    // The largest of the mapped windows that are not in `before` (a dialog
    // comes with small helper windows of GTK's own).
    std::optional<std::string> LargestNewWindow(const std::vector<std::string>& before) const {
        std::optional<std::string> largest;
        int largestArea = 0;
        for (const std::string& window : m_desk.VisibleWindows()) {
            if (std::find(before.begin(), before.end(), window) != before.end()) continue;
            const Geometry geometry = m_desk.WindowGeometry(window).value_or(Geometry{});
            if (geometry.width * geometry.height > largestArea) {
                largestArea = geometry.width * geometry.height;
                largest = window;
            }
        }
        return largestArea > 100 * 100 ? largest : std::nullopt;
    }
    // The same once GTK has drawn its contents (a fresh window is one
    // colour), photographed into `shot`; nothing when none came in time.
    std::optional<std::string> DrawnNewWindow(const std::vector<std::string>& before, const std::string& shot) const {
        std::optional<std::string> window;
        if (!PollUntil([&] { return (window = LargestNewWindow(before)).has_value(); }, 10s, 100ms)) return std::nullopt;
        const Geometry geometry = m_desk.WindowGeometry(*window).value_or(Geometry{});
        if (!PollUntil([&] { return m_desk.Screenshot(shot) && m_desk.Colours(shot, geometry) > 2; }, 10s, 100ms)) {
            return std::nullopt;
        }
        return window;
    }

    // The unit's log of what it received and sent (--verbose).
    std::string UnitLog() { return m_sim->ErrorOutput(); }
    ::testing::AssertionResult UnitLogReaches(const std::string& text, int times = 1,
                                              std::chrono::milliseconds limit = 20s) {
        return Await("\"" + text + "\" " + std::to_string(times) + " times in the unit's log", limit,
                     [&](std::string& seen) {
                         const std::string log = UnitLog();
                         seen = std::to_string(Count(log, text)) + " times in:\n" + log;
                         return Count(log, text) >= times;
                     });
    }

    Desk m_desk{TestServer()};
    std::string m_dir;
    std::string m_link;
    std::string m_flash;
    std::vector<std::string> m_files;  // removed with the folder
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<Process> m_tool;
    std::string m_toolOutput;
    std::string m_mainId;
    std::unique_ptr<WindowUnits> m_main;
    Geometry m_frame;
    Geometry m_log;
};

}  // namespace guitest
