// The window end to end: the program on a private X server, its serial line
// a pty held by the test, the operator played by xdotool. Screenshots go to
// the build folder (screenshots/Suite.Test/) for a person to look at.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "named_wait.h"
#include "res/templates.h"
#include "support/pty_peer.h"
#include "template_geometry.h"
#include "x_session.h"

namespace {

using namespace guitest;

constexpr const char* kPortChooser = "Serial Port Select";
constexpr const char* kMainWindow = "TR-MX8QN-L ComTool";
constexpr const char* kMessageBox = "tr-mx8qn-l_tool";

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { StartShotFolder(); }

    void Start(const std::string& com1, const std::vector<std::string>& arguments = {}) {
        std::map<std::string, std::string> environment = server.Environment();
        environment["TRMX_COM1"] = com1;
        std::vector<std::string> argv = {TRMX_TOOL_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        tool = std::make_unique<Process>(argv, environment, Shot("program.log"));
    }

    // Waits for the port chooser and checks its size; its units.
    WindowUnits PortChooser() {
        // The first window of a fresh process: generous, a loaded machine starts GTK slowly.
        std::optional<std::string> chooser;
        EXPECT_TRUE(AwaitWindow(desk, kPortChooser, 30s, chooser));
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
        std::optional<std::string> main;
        EXPECT_TRUE(AwaitWindow(desk, kMainWindow, 20s, main));
        const Geometry geometry = main ? desk.WindowGeometry(*main).value_or(Geometry{}) : Geometry{};
        WindowUnits units(geometry, 102);
        EXPECT_TRUE(units.MatchesTemplate()) << "main window " << geometry.width << "x" << geometry.height;
        return units;
    }

    // Polls screenshots until the number of colours in `area` satisfies `wanted`.
    template <class Wanted>
    ::testing::AssertionResult ScreenUntil(const std::string& wait, const Geometry& area, Wanted wanted,
                                           const std::string& png) {
        return Await(
            wait, 20s,
            [&](std::string& seen) {
                if (!desk.Screenshot(png)) return false;
                const int colours = desk.Colours(png, area);
                seen = std::to_string(colours) + " colours in " + png;
                return wanted(colours);
            },
            100ms);
    }

    // Polls screenshots until `area` shows `count` lines of text.
    ::testing::AssertionResult LinesUntil(const std::string& wait, const Geometry& area, size_t count,
                                          const std::string& png) {
        return Await(
            wait, 20s,
            [&](std::string& seen) {
                if (!desk.Screenshot(png)) return false;
                const size_t lines = desk.TextLines(png, area).size();
                seen = std::to_string(lines) + " lines of text in " + png;
                return lines == count;
            },
            100ms);
    }

    // Escape ends the main window; the program ends after closing the port.
    // Only once no command runs: while one waits on the line, Escape is refused.
    void CloseAndExpectExit() {
        desk.Key("Escape");
        EXPECT_TRUE(AwaitExit(*tool, "Escape", 10s));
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
    EXPECT_TRUE(ScreenUntil("the flash page drawn", page, [](int colours) { return colours > 2; },
                            Shot("main_window.png")));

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
    ASSERT_TRUE(ScreenUntil("the flash page drawn", page, [](int colours) { return colours > 2; },
                            Shot("ia1_before.png")));
    EXPECT_EQ(desk.Colours(Shot("ia1_before.png"), log), 1) << "the log pane is not empty at the start";

    // The wheel over the command list steps its entries, as a person would
    // scroll: 18 up from the start entry (30, "Flash Write") is entry 12
    // ("ﾓﾃﾞﾙ名の取得"). Execute is clicked without waiting for the page: the
    // window takes its input in order, so the click comes after every step.
    const res::Rect commands = ListField(102, 1002);
    desk.MoveTo(main.CentreX(commands), main.CentreY(commands));
    for (int i = 0; i < 18; ++i) desk.Click(main.CentreX(commands), main.CentreY(commands), 4);
    const res::Rect& execute = ControlRect(102, 1007);
    desk.Click(main.CentreX(execute), main.CentreY(execute));
    EXPECT_EQ(peer.Receive(7), Bytes("!1 IA1\r")) << "the line Execute sent within 5 s";
    peer.Send("OK\r");
    const std::string reply = Shot("ia1_reply.png");
    EXPECT_TRUE(LinesUntil("the reply in the log pane", log, 1, reply));

    // The screenshot with the reply was drawn after the wheel's steps: its
    // page is entry 12's, which is empty. The page area shows the window's
    // background and nothing else.
    const Geometry gap = main.Area(ControlRect(102, 1012), 0);  // left of Clear: bare background
    const std::string background = desk.Colour(reply, gap.x - 3, gap.y + gap.height / 2);
    EXPECT_EQ(desk.Colours(reply, page), 1) << "the page is not empty: " << reply;
    EXPECT_EQ(desk.Colour(reply, page.x, page.y), background) << "the page is not bare background: " << reply;
    EXPECT_NE(background, desk.Colour(reply, 1279, 1023)) << "no window behind the page: " << reply;

    // The command has ended and released the execute lock: Execute runs again.
    desk.Click(main.CentreX(execute), main.CentreY(execute));
    EXPECT_EQ(peer.Receive(7), Bytes("!1 IA1\r")) << "the line the second Execute sent within 5 s";
    peer.Send("OK\r");
    // Its reply in the log pane: the command has ended, and Escape is taken.
    EXPECT_TRUE(LinesUntil("the second reply in the log pane", log, 2, Shot("ia1_second_reply.png")));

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
    ASSERT_TRUE(ScreenUntil("the bare window where the menu opens", {x, y, 60, 12},
                            [](int colours) { return colours == 1; }, png));
    const std::string background = desk.Colour(png, x + 30, y + 6);
    desk.Click(x, y, 3);
    ASSERT_TRUE(Await(
        "the context menu", 10s,
        [&](std::string& seen) {
            if (!desk.Screenshot(png)) return false;
            const std::string colour = desk.Colour(png, x + 30, y + 6);
            seen = "the colour " + colour + " where the bare window showed " + background + " (" + png + ")";
            return colour != background;
        },
        100ms));
    desk.Click(x + 30, y + 12);

    std::optional<std::string> about;
    ASSERT_TRUE(AwaitWindow(desk, "バージョン情報 tr-mx8qn-l_tool", 20s, about));
    const Geometry geometry = desk.WindowGeometry(*about).value_or(Geometry{});
    EXPECT_TRUE(WindowUnits(geometry, 100).MatchesTemplate()) << "About box " << geometry.width << "x" << geometry.height;
    ASSERT_TRUE(desk.Screenshot(Shot("about_box.png")));
    desk.MoveTo(geometry.x + geometry.width / 2, geometry.y + geometry.height / 2);
    desk.Key("Return");  // its OK
    EXPECT_TRUE(Await("the About box to close", 10s, [&](std::string& seen) {
        seen = "the windows " + desk.DescribeVisibleWindows();
        return !desk.WindowExists("バージョン情報 tr-mx8qn-l_tool");
    }));

    desk.MoveTo(x, y);
    CloseAndExpectExit();
}

TEST_F(WindowTest, CancelInThePortChooserEndsWithStatusZeroAndOpensNothing) {
    // Were the port opened, this device would fail and an error box would keep the program alive.
    Start("/nonexistent/tty-for-cancel");
    const WindowUnits chooser = PortChooser();
    const res::Rect& cancel = ControlRect(129, 2);
    desk.Click(chooser.CentreX(cancel), chooser.CentreY(cancel));
    EXPECT_TRUE(AwaitExit(*tool, "Cancel", 10s));
    EXPECT_FALSE(desk.WindowExists(kMessageBox));
}

TEST_F(WindowTest, APortThatCannotBeOpenedShowsTheErrorBoxAndTheProgramEnds) {
    Start("/nonexistent/tty-for-error");
    const WindowUnits chooser = PortChooser();
    const res::Rect& ok = ControlRect(129, 1);
    desk.Click(chooser.CentreX(ok), chooser.CentreY(ok));
    std::optional<std::string> box;
    ASSERT_TRUE(AwaitWindow(desk, kMessageBox, 20s, box));
    ASSERT_TRUE(desk.Screenshot(Shot("open_error.png")));
    // The box's OK takes Enter; the keyboard goes to the window under the pointer.
    const Geometry boxGeometry = desk.WindowGeometry(*box).value_or(Geometry{});
    desk.MoveTo(boxGeometry.x + boxGeometry.width / 2, boxGeometry.y + boxGeometry.height / 2);
    desk.Key("Return");
    EXPECT_TRUE(AwaitExit(*tool, "Return in the error box", 10s));
    EXPECT_FALSE(desk.WindowExists(kMainWindow));
}

}  // namespace
