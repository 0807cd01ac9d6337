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
#include "unit_and_tool.h"

namespace {

using namespace guitest;

constexpr int kSetReqList = 1006;
constexpr int kCommandList = 1002;

constexpr int kGainTemplate = 134;
constexpr int kGradationTemplate = 154;

// Wheel buttons of X: up shows the entry before, down the entry after.
constexpr int kWheelUp = 4;
constexpr int kWheelDown = 5;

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

class SettingPagesWindowTest : public UnitAndToolTest {
protected:
    // The program with every command enabled.
    void StartUnitAndTool() { UnitAndToolTest::StartUnitAndTool({}, {"--all-commands"}); }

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

    void ClickExecute() { ClickMain(kExecute); }

    // The widths of the lines of text in `area`, top to bottom.
    std::vector<int> LineWidths(const std::string& png, const Geometry& area) const {
        std::vector<int> widths;
        for (const TextLine& line : m_desk.TextLines(png, area)) widths.push_back(line.Width());
        return widths;
    }
    // Screenshots until the widths of the lines of text in `area` satisfy
    // `wanted`; the widths that screenshot shows go to `widths`.
    template <class Wanted>
    ::testing::AssertionResult TextUntil(const std::string& wait, const Geometry& area, Wanted wanted,
                                          const std::string& png, std::vector<int>& widths) {
        return Await(
            wait, 10s,
            [&](std::string& seen) {
                if (!m_desk.Screenshot(png)) return false;
                widths = LineWidths(png, area);
                seen = std::to_string(widths.size()) + " lines of text, of";
                for (int width : widths) {
                    seen += ' ';
                    seen += std::to_string(width);
                }
                seen += " pixels, in " + png;
                return wanted(widths);
            },
            100ms);
    }
    // The same until `area` shows `count` lines. A line page writes the
    // unit's reply into the log pane as the last step of its command: once
    // the pane shows it, the command has ended and the window takes the
    // next Execute.
    ::testing::AssertionResult LinesUntil(const std::string& wait, const Geometry& area, size_t count,
                                          const std::string& png, std::vector<int>& widths) {
        return TextUntil(
            wait, area, [count](const std::vector<int>& lines) { return lines.size() == count; }, png, widths);
    }
    // Clicks into an edit of a page, selects its text and types over it.
    void TypeInto(int templateId, int edit, const std::string& text) {
        const WindowUnits units = PageUnits(templateId);
        const res::Rect& rect = ControlRect(templateId, edit);
        m_desk.Click(units.CentreX(rect), units.CentreY(rect));
        m_desk.Key("ctrl+a");
        m_desk.Type(text);
    }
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
    ASSERT_TRUE(UnitLogReaches("<- !1 I58 0 1 0.00012207\n"));
    std::vector<int> log;
    ASSERT_TRUE(LinesUntil("the reply in the log pane", m_log, 1, Shot("gain_executed.png"), log));

    // "ﾃｽﾄﾊﾟﾀｰﾝ階調変更" (31) lies 24 entries below. Its box takes four
    // digits; two steps up from 998 the arrows write "1,000" into it.
    Wheel(*m_main, kMainTemplate, kCommandList, +24);
    const WindowUnits gradation = PageUnits(kGradationTemplate);
    Wheel(gradation, kGradationTemplate, 1017, +2);  // "Green"
    TypeInto(kGradationTemplate, 1055, "998");
    for (int i = 0; i < 2; ++i) ClickUpArrow(kGradationTemplate, 1055, 1056);
    // The box shows each step as the window takes it: "998", "999", then "1,000".
    std::vector<int> box;
    EXPECT_TRUE(TextUntil(
        "\"1,000\" in the gradation box", gradation.Area(ControlRect(kGradationTemplate, 1055), 3),
        [](const std::vector<int>& lines) {
            return lines.size() == 1 && ShowsText(lines[0], kGradationTemplate, "1,000");
        },
        Shot("gradation_ready.png"), box));
    ClickExecute();
    ASSERT_TRUE(UnitLogReaches("<- !1 IPT 0 2 1000\n"));
    ASSERT_TRUE(LinesUntil("the reply to the Set in the log pane", m_log, 2, Shot("gradation_set.png"), log));

    // Req on the same page: the unit answers with what it now holds.
    Wheel(*m_main, kMainTemplate, kSetReqList, +1);
    ClickExecute();
    ASSERT_TRUE(UnitLogReaches("<- ?1 IPT 0\n"));
    EXPECT_EQ(Count(UnitLog(), "<- "), 3) << UnitLog();

    ASSERT_TRUE(LinesUntil("the reply to the Req in the log pane", m_log, 3, Shot("gradation_read_back.png"), log));
    EXPECT_TRUE(ShowsText(log[0], kMainTemplate, "@1 0"));
    EXPECT_TRUE(ShowsText(log[1], kMainTemplate, "@1 0"));
    EXPECT_TRUE(ShowsText(log[2], kMainTemplate, "@1 0 0 2 1000"));

    CloseAndExpectExit();
}

}  // namespace
