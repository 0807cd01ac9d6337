// The window's "Save unit snapshot..." against the simulated unit: the
// context menu's entry, the save picker, the progress in the title, and a
// file the same as the console's snapshot of the same unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "unit_and_tool.h"

namespace {

using namespace guitest;

// The file without its time line.
std::string Timeless(std::string text) {
    const size_t at = text.find("\n# time: ");
    if (at == std::string::npos) return text;
    return text.erase(at + 1, text.find('\n', at + 1) - at);
}

class SnapshotWindowTest : public UnitAndToolTest {
protected:
    void SetUp() override {
        UnitAndToolTest::SetUp();
        m_previousFolder = std::filesystem::current_path();
    }
    void TearDown() override {
        std::filesystem::current_path(m_previousFolder);
        UnitAndToolTest::TearDown();
    }

    // The window's context menu, opened with a right click on the bare window
    // between Clear and Execute, as the About box is reached.
    void OpenContextMenu() {
        const int x = m_main->CentreX(res::Rect{150, 276, 0, 14});
        const int y = m_main->CentreY(res::Rect{150, 276, 0, 14});
        const std::string png = Shot("snapshot_menu.png");
        ASSERT_TRUE(Await(
            "the bare window where the menu opens", 10s,
            [&](std::string& seen) {
                if (!m_desk.Screenshot(png)) return false;
                const int colours = m_desk.Colours(png, {x, y, 60, 12});
                seen = std::to_string(colours) + " colours in " + png;
                return colours == 1;
            },
            100ms));
        const std::string background = m_desk.Colour(png, x + 30, y + 6);
        m_desk.Click(x, y, 3);
        ASSERT_TRUE(Await(
            "the context menu", 10s,
            [&](std::string& seen) {
                if (!m_desk.Screenshot(png)) return false;
                const std::string colour = m_desk.Colour(png, x + 30, y + 6);
                seen = "the colour " + colour + " where the bare window showed " + background + " (" + png + ")";
                return colour != background;
            },
            100ms));
    }

    std::filesystem::path m_previousFolder;
};

TEST_F(SnapshotWindowTest, TheMenuEntrySavesTheSameSnapshotAsTheConsole) {
    // The picker opens in the program's working folder, the test's own:
    // the file's name is typed without a folder (GTK completes a typed
    // path as it goes, and may take a keystroke for it).
    ASSERT_EQ(::chdir(m_dir.c_str()), 0);
    // Each reply 15 ms late: the snapshot takes long enough to be watched.
    ASSERT_NO_FATAL_FAILURE(StartUnitAndTool({"--late-reply", "15"}));
    const std::string windowFile = m_dir + "/window.snap";
    const std::string consoleFile = m_dir + "/console.snap";
    m_files = {windowFile, consoleFile};

    const std::vector<std::string> before = m_desk.VisibleWindows();
    ASSERT_NO_FATAL_FAILURE(OpenContextMenu());
    m_desk.Key("Down", 2);  // the About entry, then the snapshot's
    m_desk.Key("Return");

    // The save picker: the file's name typed into its name box.
    const std::string pickerShot = Shot("snapshot_picker.png");
    const std::optional<std::string> picker = DrawnNewWindow(before, pickerShot);
    ASSERT_TRUE(picker.has_value()) << "the entry opened no picker, or it shows nothing: the windows "
                                    << m_desk.DescribeVisibleWindows() << ", screenshots: " << ShotFolder();
    const Geometry pickerGeometry = m_desk.WindowGeometry(*picker).value_or(Geometry{});
    m_desk.MoveTo(pickerGeometry.x + pickerGeometry.width / 2, pickerGeometry.y + pickerGeometry.height / 2);
    m_desk.Type("window.snap");
    // Its Save button, in the bottom right corner, takes a click once GTK
    // has taken the name (its label then turns from grey to black).
    const Geometry save{pickerGeometry.x + pickerGeometry.width - 74, pickerGeometry.y + pickerGeometry.height - 27, 50, 14};
    ASSERT_TRUE(Await("Save to be enabled", 10s, [&](std::string& seen) {
        seen = "no dark text on Save in " + pickerShot;
        return m_desk.Screenshot(pickerShot) && !m_desk.TextLines(pickerShot, save).empty();
    }));
    m_desk.Click(save.x + save.width / 2, save.y + save.height / 2);

    // The title counts the requests while they run and is itself again after.
    EXPECT_TRUE(Await(
        "the requests counted in the title", 10s,
        [&](std::string& seen) {
            seen = "the title \"" + Title() + "\"";
            return Title().rfind(std::string(kMainWindow) + " - snapshot ", 0) == 0;
        },
        20ms));
    ASSERT_TRUE(UnitLogReaches("<- ?1 IPT 4", 1, 30s));
    // The title is its own again once the snapshot has ended.
    ASSERT_TRUE(Await("the title without the count", 10s, [&](std::string& seen) {
        seen = "the title \"" + Title() + "\"";
        return Title() == kMainWindow;
    }));
    EXPECT_EQ(Count(UnitLog(), "<- !"), 0) << "a snapshot sends no Set:\n" << UnitLog();
    CloseAndExpectExit();

    // The console on the same unit, through the same COM1.
    std::map<std::string, std::string> environment = TestServer().Environment();
    environment["TRMX_COM1"] = m_link;
    Process console({TRMX_CLI_PATH, "--port", "COM1", "snapshot", consoleFile}, environment,
                    Shot("console.log"));
    EXPECT_TRUE(AwaitExit(console, "the console's snapshot", 30s));

    const std::string window = FileText(windowFile);
    EXPECT_NE(window.find("\n# port: COM1\n"), std::string::npos) << window;
    EXPECT_TRUE(window.ends_with("\n# end: 103 requests\n")) << window;
    EXPECT_EQ(Timeless(window), Timeless(FileText(consoleFile)));
}

}  // namespace
