// The window end to end: the program on a private X server, its serial line
// a pty held by the test, the operator played by xdotool. Screenshots go to
// the build folder (screenshots/) for a person to look at.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "res/templates.h"
#include "support/pty_peer.h"
#include "template_geometry.h"
#include "x_session.h"

namespace {

using namespace guitest;

constexpr const char* kPortChooser = "Serial Port Select";
constexpr const char* kMainWindow = "TR-MX8QN-L ComTool";
constexpr const char* kMessageBox = "tr-mx8qn-l_tool";

std::string Shot(const std::string& name) { return std::string(TRMX_GUI_SHOT_DIR) + "/" + name; }

class WindowTest : public ::testing::Test {
protected:
    void Start(const std::string& com1, const std::vector<std::string>& arguments = {}) {
        std::map<std::string, std::string> environment = server.Environment();
        environment["TRMX_COM1"] = com1;
        std::vector<std::string> argv = {TRMX_TOOL_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        tool = std::make_unique<Process>(argv, environment, Shot(name + ".log"));
    }

    // Waits for the port chooser and checks its size; its units.
    WindowUnits PortChooser() {
        // The first window of a fresh process: generous, a loaded machine starts GTK slowly.
        const std::optional<std::string> chooser = desk.WaitForWindow(kPortChooser, 30s);
        EXPECT_TRUE(chooser.has_value()) << "no port chooser";
        const Geometry geometry = chooser ? desk.WindowGeometry(*chooser).value_or(Geometry{}) : Geometry{};
        WindowUnits units(geometry, 129);
        EXPECT_TRUE(units.MatchesTemplate()) << "port chooser " << geometry.width << "x" << geometry.height;
        return units;
    }

    // Enter in the port chooser (COM1, its first entry, is selected), then the main window.
    WindowUnits ChooseCom1() {
        const WindowUnits chooser = PortChooser();
        const res::Rect list = ListField(129, 1000);
        desk.MoveTo(chooser.CentreX(list), chooser.CentreY(list));  // the keyboard follows the pointer here
        desk.Key("Return");
        const std::optional<std::string> main = desk.WaitForWindow(kMainWindow);
        EXPECT_TRUE(main.has_value()) << "no main window";
        const Geometry geometry = main ? desk.WindowGeometry(*main).value_or(Geometry{}) : Geometry{};
        WindowUnits units(geometry, 102);
        EXPECT_TRUE(units.MatchesTemplate()) << "main window " << geometry.width << "x" << geometry.height;
        return units;
    }

    // Polls screenshots until the number of colours in `area` satisfies `wanted`.
    template <class Wanted>
    bool ScreenUntil(const Geometry& area, Wanted wanted, const std::string& png) {
        return PollUntil([&] { return desk.Screenshot(png) && wanted(desk.Colours(png, area)); }, 20s, 100ms);
    }

    // Escape ends the main window; the program ends after closing the port.
    void CloseAndExpectExit() {
        desk.Key("Escape");
        EXPECT_EQ(tool->WaitFor(10s), std::optional<int>(0));
    }

    XServer server;
    Desk desk{server};
    PtyPeer peer;
    std::unique_ptr<Process> tool;
};

TEST_F(WindowTest, EnterInThePortChooserOpensTheMainWindowOnTheFlashPage) {
    Start(peer.SlavePath());
    PortChooser();
    ASSERT_TRUE(desk.Screenshot(Shot("port_chooser.png")));
    const WindowUnits main = ChooseCom1();

    // The flash page lies over frame 1003: its edits and labels are drawn there.
    const Geometry page = main.Area(ControlRect(102, 1003), 3);
    EXPECT_TRUE(ScreenUntil(page, [](int colours) { return colours > 2; }, Shot("main_window.png")));

    CloseAndExpectExit();
    EXPECT_TRUE(peer.Drain(std::chrono::milliseconds(50)).empty()) << "nothing is sent without Execute";
}

TEST_F(WindowTest, AllCommandsChoosesModelNameAndExecuteSendsItAndLogsTheReply) {
    Start(peer.SlavePath(), {"--all-commands"});
    const WindowUnits main = ChooseCom1();
    const Geometry page = main.Area(ControlRect(102, 1003), 3);
    Geometry log = main.Area(ControlRect(102, 1008), 4);
    log.width -= 20;  // the text only, not the scroll bars along the right and bottom edges
    log.height -= 20;
    ASSERT_TRUE(ScreenUntil(page, [](int colours) { return colours > 2; }, Shot("ia1_before.png")));
    EXPECT_EQ(desk.Colours(Shot("ia1_before.png"), log), 1) << "the log pane is not empty at the start";

    // The wheel over the command list steps its entries, as a person would
    // scroll: 18 up from the start entry (30, "Flash Write") is entry 12
    // ("ﾓﾃﾞﾙ名の取得"), whose page is empty: the page area then shows the
    // window's background and nothing else.
    const res::Rect commands = ListField(102, 1002);
    desk.MoveTo(main.CentreX(commands), main.CentreY(commands));
    for (int i = 0; i < 18; ++i) desk.Click(main.CentreX(commands), main.CentreY(commands), 4);
    const Geometry gap = main.Area(ControlRect(102, 1012), 0);  // left of Clear: bare background
    const std::string png = Shot("ia1_page.png");
    EXPECT_TRUE(PollUntil(
        [&] {
            if (!desk.Screenshot(png) || desk.Colours(png, page) != 1) return false;
            const std::string background = desk.Colour(png, gap.x - 3, gap.y + gap.height / 2);
            return background == desk.Colour(png, page.x, page.y) && background != desk.Colour(png, 1279, 1023);
        },
        10s, 100ms))
        << "the flash page is still shown";

    const res::Rect& execute = ControlRect(102, 1007);
    desk.Click(main.CentreX(execute), main.CentreY(execute));
    EXPECT_EQ(peer.Receive(7), Bytes("!1 IA1\r"));
    peer.Send("OK\r");
    EXPECT_TRUE(ScreenUntil(log, [](int colours) { return colours > 1; }, Shot("ia1_reply.png")))
        << "the reply is not in the log pane";

    // The command has ended and released the execute lock: Execute runs again.
    desk.Click(main.CentreX(execute), main.CentreY(execute));
    EXPECT_EQ(peer.Receive(7), Bytes("!1 IA1\r"));
    peer.Send("OK\r");

    CloseAndExpectExit();
}

TEST_F(WindowTest, TheContextMenuOfTheMainWindowOpensTheAboutBox) {
    Start(peer.SlavePath());
    const WindowUnits main = ChooseCom1();
    // A right click on the bare window between Clear and Execute; the menu
    // opens at the pointer with its one entry, the About box's.
    const int x = main.CentreX(res::Rect{150, 276, 0, 14});
    const int y = main.CentreY(res::Rect{150, 276, 0, 14});
    const std::string png = Shot("about_menu.png");
    ASSERT_TRUE(PollUntil([&] { return desk.Screenshot(png) && desk.Colours(png, {x, y, 60, 12}) == 1; }, 10s, 100ms));
    const std::string background = desk.Colour(png, x + 30, y + 6);
    desk.Click(x, y, 3);
    ASSERT_TRUE(PollUntil([&] { return desk.Screenshot(png) && desk.Colour(png, x + 30, y + 6) != background; }, 10s,
                          100ms))
        << "no context menu";
    desk.Click(x + 30, y + 12);

    const std::optional<std::string> about = desk.WaitForWindow("バージョン情報 tr-mx8qn-l_tool");
    ASSERT_TRUE(about.has_value()) << "no About box";
    const Geometry geometry = desk.WindowGeometry(*about).value_or(Geometry{});
    EXPECT_TRUE(WindowUnits(geometry, 100).MatchesTemplate()) << "About box " << geometry.width << "x" << geometry.height;
    ASSERT_TRUE(desk.Screenshot(Shot("about_box.png")));
    desk.MoveTo(geometry.x + geometry.width / 2, geometry.y + geometry.height / 2);
    desk.Key("Return");  // its OK
    EXPECT_TRUE(PollUntil([&] { return !desk.WindowExists("バージョン情報 tr-mx8qn-l_tool"); }, 10s));

    desk.MoveTo(x, y);
    CloseAndExpectExit();
}

TEST_F(WindowTest, CancelInThePortChooserEndsWithStatusZeroAndOpensNothing) {
    // Were the port opened, this device would fail and an error box would keep the program alive.
    Start("/nonexistent/tty-for-cancel");
    const WindowUnits chooser = PortChooser();
    const res::Rect& cancel = ControlRect(129, 2);
    desk.Click(chooser.CentreX(cancel), chooser.CentreY(cancel));
    EXPECT_EQ(tool->WaitFor(10s), std::optional<int>(0));
    EXPECT_FALSE(desk.WindowExists(kMessageBox));
}

TEST_F(WindowTest, APortThatCannotBeOpenedShowsTheErrorBoxAndTheProgramEnds) {
    Start("/nonexistent/tty-for-error");
    const WindowUnits chooser = PortChooser();
    const res::Rect& ok = ControlRect(129, 1);
    desk.Click(chooser.CentreX(ok), chooser.CentreY(ok));
    const std::optional<std::string> box = desk.WaitForWindow(kMessageBox);
    ASSERT_TRUE(box.has_value()) << "no error box";
    ASSERT_TRUE(desk.Screenshot(Shot("open_error.png")));
    // The box's OK takes Enter; the keyboard goes to the window under the pointer.
    const Geometry boxGeometry = desk.WindowGeometry(*box).value_or(Geometry{});
    desk.MoveTo(boxGeometry.x + boxGeometry.width / 2, boxGeometry.y + boxGeometry.height / 2);
    desk.Key("Return");
    EXPECT_EQ(tool->WaitFor(10s), std::optional<int>(0));
    EXPECT_FALSE(desk.WindowExists(kMainWindow));
}

}  // namespace
