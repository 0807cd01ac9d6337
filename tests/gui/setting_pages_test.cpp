// Settings pages in the window, end to end as an operator works them: the
// program (--all-commands) on a private X server, COM1 mapped to the
// simulated unit, commands and list entries picked with the mouse wheel,
// a spin stepped with its arrow, Execute clicked. What the unit received
// comes from its own log; the reply is looked for in the log pane.
//
// A page's controls are placed in its own font's dialog units; the test
// measures that font here with the window's own conversion (wxWidgets on
// the same X server), and the width the log pane's font gives a reply.
#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "gui/dialog_units.h"
#include "res/templates.h"
#include "sim/sim_process.h"
#include "template_geometry.h"
#include "wx_test_main.h"
#include "x_session.h"

namespace {

using namespace guitest;

constexpr const char* kPortChooser = "Serial Port Select";
constexpr const char* kMainWindow = "TR-MX8QN-L ComTool";

constexpr int kMainTemplate = 102;
constexpr int kSetReqList = 1006;
constexpr int kCommandList = 1002;
constexpr int kFrame = 1003;
constexpr int kExecute = 1007;
constexpr int kLogPane = 1008;

constexpr int kGainTemplate = 134;
constexpr int kGradationTemplate = 154;

// Wheel buttons of X: up shows the entry before, down the entry after.
constexpr int kWheelUp = 4;
constexpr int kWheelDown = 5;

std::string Shot(const std::string& name) { return std::string(TRMX_GUI_SHOT_DIR) + "/" + name; }

int Count(const std::string& log, const std::string& text) {
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
}

// The width in pixels that `text` takes in the font of template `templateId`.
int TextWidth(int templateId, const std::string& text) {
    wxBitmap bitmap(1, 1);
    wxMemoryDC dc(bitmap);
    dc.SetFont(gui::TemplateFont(*res::FindTemplate(templateId)));
    return dc.GetTextExtent(wxString::FromUTF8(text)).GetWidth();
}

// The ink of a line of text spans its characters' advance, less the side
// bearings of its first and last character and their anti-aliased edges
// (a few pixels; one character more or less is about twice that).
::testing::AssertionResult ShowsText(int inkWidth, int templateId, const std::string& text) {
    const int advance = TextWidth(templateId, text);
    if (inkWidth <= advance + 1 && inkWidth >= advance - 7) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a line of " << inkWidth << " pixels where \"" << text << "\" takes "
                                         << advance;
}

class SettingPagesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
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
        ::unlink(m_flash.c_str());
        ::rmdir(m_dir.c_str());
    }

    // The unit behind the link, then the program with every command enabled
    // and COM1 on that link; waits for the main window (COM1 chosen with Enter).
    void StartUnitAndTool() {
        m_sim = std::make_unique<SimProcess>(
            std::vector<std::string>{"--link", m_link, "--flash", m_flash, "--verbose"});
        ASSERT_FALSE(m_sim->Path().empty()) << "the simulated unit did not start: " << m_sim->ErrorOutput();

        std::map<std::string, std::string> environment = TestServer().Environment();
        environment["TRMX_COM1"] = m_link;
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_tool = std::make_unique<Process>(std::vector<std::string>{TRMX_TOOL_PATH, "--all-commands"}, environment,
                                           Shot(name + ".log"));

        // The first window of a fresh process: generous, a loaded machine starts GTK slowly.
        const std::optional<std::string> chooser = m_desk.WaitForWindow(kPortChooser, 30s);
        ASSERT_TRUE(chooser.has_value()) << "no port chooser";
        const WindowUnits chooserUnits(m_desk.WindowGeometry(*chooser).value_or(Geometry{}), 129);
        const res::Rect list = ListField(129, 1000);
        m_desk.MoveTo(chooserUnits.CentreX(list), chooserUnits.CentreY(list));  // the keyboard follows the pointer
        m_desk.Key("Return");

        const std::optional<std::string> main = m_desk.WaitForWindow(kMainWindow);
        ASSERT_TRUE(main.has_value()) << "no main window";
        const Geometry geometry = m_desk.WindowGeometry(*main).value_or(Geometry{});
        m_main = std::make_unique<WindowUnits>(geometry, kMainTemplate);
        ASSERT_TRUE(m_main->MatchesTemplate()) << "main window " << geometry.width << "x" << geometry.height;
        m_frame = m_main->Area(ControlRect(kMainTemplate, kFrame), 0);

        // The log pane's text, without its border and the scroll bars along its right and bottom edges.
        m_log = m_main->Area(ControlRect(kMainTemplate, kLogPane), 4);
        m_log.width -= 20;
        m_log.height -= 20;
    }

    // The units of a page lying over the frame, in its own font.
    WindowUnits PageUnits(int templateId) const {
        const gui::DialogUnits font(gui::TemplateFont(*res::FindTemplate(templateId)));
        return WindowUnits(m_frame.x, m_frame.y, font.BaseX(), font.BaseY());
    }

    // The wheel over a drop-down list's field, `steps` entries on (negative: back).
    void Wheel(const WindowUnits& units, int templateId, int list, int steps) {
        const res::Rect field = ListField(templateId, list);
        const int x = units.CentreX(field);
        const int y = units.CentreY(field);
        m_desk.MoveTo(x, y);
        for (int i = 0; i < std::abs(steps); ++i) m_desk.Click(x, y, steps < 0 ? kWheelUp : kWheelDown);
    }

    // A click on the upper arrow of the up-down that sits against `buddy`'s right edge.
    void ClickUpArrow(int templateId, int buddy, int upDown) {
        const WindowUnits units = PageUnits(templateId);
        const Geometry edit = units.Area(ControlRect(templateId, buddy), 0);
        const Geometry arrows = units.Area(ControlRect(templateId, upDown), 0);
        m_desk.Click(edit.x + edit.width + arrows.width / 2, edit.y + edit.height / 4);
    }

    void ClickExecute() {
        const res::Rect& rect = ControlRect(kMainTemplate, kExecute);
        m_desk.Click(m_main->CentreX(rect), m_main->CentreY(rect));
    }

    // The unit's log of what it received and sent (--verbose).
    std::string UnitLog() { return m_sim->ErrorOutput(); }
    bool UnitLogReaches(const std::string& text) {
        return PollUntil([&] { return Count(UnitLog(), text) >= 1; }, 20s);
    }

    // The widths of the lines of text in `area`, top to bottom.
    std::vector<int> LineWidths(const std::string& png, const Geometry& area) const {
        std::vector<int> widths;
        for (const TextLine& line : m_desk.TextLines(png, area)) widths.push_back(line.Width());
        return widths;
    }
    // Screenshots until `area` shows `count` lines of text; their widths as
    // that screenshot shows them (what it last saw when it never did).
    std::vector<int> LinesOnceThereAre(size_t count, const Geometry& area, const std::string& png) {
        std::vector<int> widths;
        PollUntil([&] { return m_desk.Screenshot(png) && (widths = LineWidths(png, area)).size() == count; }, 10s,
                  100ms);
        return widths;
    }
    // Clicks into an edit of a page, selects its text and types over it.
    void TypeInto(int templateId, int edit, const std::string& text) {
        const WindowUnits units = PageUnits(templateId);
        const res::Rect& rect = ControlRect(templateId, edit);
        m_desk.Click(units.CentreX(rect), units.CentreY(rect));
        m_desk.Key("ctrl+a");
        m_desk.Type(text);
    }

    void CloseAndExpectExit() {
        const res::Rect& rect = ControlRect(kMainTemplate, kExecute);
        m_desk.MoveTo(m_main->CentreX(rect), m_main->CentreY(rect));
        m_desk.Key("Escape");
        EXPECT_EQ(m_tool->WaitFor(10s), std::optional<int>(0)) << "the program did not end";
    }

    Desk m_desk{TestServer()};
    std::string m_dir;
    std::string m_link;
    std::string m_flash;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<Process> m_tool;
    std::unique_ptr<WindowUnits> m_main;
    Geometry m_frame;
    Geometry m_log;
};

TEST_F(SettingPagesWindowTest, TwoSettingsPagesPickedChangedAndExecutedWithTheMouse) {
    ASSERT_NO_FATAL_FAILURE(StartUnitAndTool());

    // "ｹﾞｲﾝ Ch-R ON/OFF 値" (7) lies 23 entries above "Flash Write" (30).
    Wheel(*m_main, kMainTemplate, kCommandList, -23);
    const WindowUnits gain = PageUnits(kGainTemplate);
    Wheel(gain, kGainTemplate, 1013, +1);     // "ON"
    ClickUpArrow(kGainTemplate, 1015, 1016);  // position 1: 1/8192
    ASSERT_TRUE(m_desk.Screenshot(Shot("gain_ready.png")));
    ClickExecute();
    ASSERT_TRUE(UnitLogReaches("<- !1 I58 0 1 0.00012207\n")) << UnitLog();
    ASSERT_EQ(LinesOnceThereAre(1, m_log, Shot("gain_executed.png")).size(), 1u) << "lines in the log pane";

    // "ﾃｽﾄﾊﾟﾀｰﾝ階調変更" (31) lies 24 entries below. Its box takes four
    // digits; two steps up from 998 the arrows write "1,000" into it.
    Wheel(*m_main, kMainTemplate, kCommandList, +24);
    const WindowUnits gradation = PageUnits(kGradationTemplate);
    Wheel(gradation, kGradationTemplate, 1017, +2);  // "Green"
    TypeInto(kGradationTemplate, 1055, "998");
    for (int i = 0; i < 2; ++i) ClickUpArrow(kGradationTemplate, 1055, 1056);
    const std::vector<int> box =
        LinesOnceThereAre(1, gradation.Area(ControlRect(kGradationTemplate, 1055), 3), Shot("gradation_ready.png"));
    ASSERT_EQ(box.size(), 1u) << "the gradation box shows no text";
    EXPECT_TRUE(ShowsText(box[0], kGradationTemplate, "1,000"));
    ClickExecute();
    ASSERT_TRUE(UnitLogReaches("<- !1 IPT 0 2 1000\n")) << UnitLog();

    // Req on the same page: the unit answers with what it now holds.
    Wheel(*m_main, kMainTemplate, kSetReqList, +1);
    ClickExecute();
    ASSERT_TRUE(UnitLogReaches("<- ?1 IPT 0\n")) << UnitLog();
    EXPECT_EQ(Count(UnitLog(), "<- "), 3) << UnitLog();

    const std::vector<int> log = LinesOnceThereAre(3, m_log, Shot("gradation_read_back.png"));
    ASSERT_EQ(log.size(), 3u) << "lines in the log pane";
    EXPECT_TRUE(ShowsText(log[0], kMainTemplate, "@1 0"));
    EXPECT_TRUE(ShowsText(log[1], kMainTemplate, "@1 0"));
    EXPECT_TRUE(ShowsText(log[2], kMainTemplate, "@1 0 0 2 1000"));

    CloseAndExpectExit();
}

}  // namespace
