/*
 * Pins down how the toolkit's up-down, edit, combo box and log pane behave, by calling them
 * directly. The cases keep the program's calls, such as SetWindowText and SetCurSel, apart from
 * the ByUser calls, which stand for the operator and meet the typing limits and the disabled
 * state. An up-down is tested with an edit as its buddy, because the operator's number arrives as
 * text there and the up-down parses it when asked for its position.
 */
#include <gtest/gtest.h>

#include "toolkit/controls.h"

namespace {

using namespace toolkit;

constexpr res::ControlTemplate kGroupedSpin{1016, res::ControlKind::UpDown, "", {}, res::kSetBuddyInt | res::kArrowKeys};
constexpr res::ControlTemplate kPlainSpin{1053, res::ControlKind::UpDown, "", {}, res::kSetBuddyInt | res::kNoThousands};
constexpr res::ControlTemplate kEdit{1015, res::ControlKind::Edit, "", {}, res::kBorder};
// The last value limits typing to 4 characters.
constexpr res::ControlTemplate kDigits{1055, res::ControlKind::Edit, "", {}, res::kDigitsOnly, 4};
constexpr res::ControlTemplate kLog{1008, res::ControlKind::MultiLineEdit, "", {}, 0};
constexpr res::ControlTemplate kCombo{1000, res::ControlKind::DropDownList, "", {}, res::kDisabled};

struct SpinWithBuddy {
    explicit SpinWithBuddy(const res::ControlTemplate& t, int lower, int upper, int position)
        : buddy(kEdit), spin(t) {
        spin.SetBuddy(&buddy);
        // The range comes before the position, which is clamped into it.
        spin.SetRange32(lower, upper);
        spin.SetPos32(position);
    }
    // Declared before the spin, so that it is destroyed after the spin that refers to it.
    Edit buddy;
    UpDown spin;
};

TEST(UpDown, WritesItsPositionIntoTheBuddyGrouped) {
    SpinWithBuddy h(kGroupedSpin, 1, 2048, 2048);
    EXPECT_EQ(h.buddy.GetWindowText(), "2,048");
    EXPECT_EQ(h.spin.GetPos32(), 2048);  // the grouped text reads back
    SpinWithBuddy strength(kPlainSpin, 0, 255, 0);
    EXPECT_EQ(strength.buddy.GetWindowText(), "0");
    h.spin.SetPos32(5000);  // clamped into the range
    EXPECT_EQ(h.buddy.GetWindowText(), "2,048");
}

TEST(UpDown, ReadsTypedTextAndKeepsTheLastValidPosition) {
    SpinWithBuddy offset(kGroupedSpin, -2048, 2047, 0);
    struct Row {
        const char* typed;
        int position;
        bool error;
    };
    // The rows build on each other, because a refused text yields the last accepted position.
    // "3000" is above 2047, so the 1000 of the row before comes back, and it lasts past "-2,049",
    // one below the range, until "2047" replaces it.
    const Row rows[] = {
        {"-2048", -2048, false}, {"1,000", 1000, false}, {"3000", 1000, true}, {"abc", 1000, true},
        {"", 1000, true},        {"-2,049", 1000, true}, {"2047", 2047, false}, {" 12 ", 12, false},
    };
    for (const Row& row : rows) {
        offset.buddy.TypeByUser(row.typed);
        // Starts as the opposite of what is expected, so that a flag left unwritten fails the
        // check.
        bool error = !row.error;
        EXPECT_EQ(offset.spin.GetPos32(&error), row.position) << row.typed;
        EXPECT_EQ(error, row.error) << row.typed;
        EXPECT_EQ(offset.buddy.GetWindowText(), row.typed);  // reading does not rewrite the buddy
    }
}

TEST(UpDown, SixteenBitRequestFlagsARefusedText) {
    SpinWithBuddy strength(kPlainSpin, 0, 255, 0);
    strength.buddy.TypeByUser("200");
    EXPECT_EQ(strength.spin.GetPos(), 200u);
    strength.buddy.TypeByUser("300");
    const uint32_t answer = strength.spin.GetPos();
    EXPECT_EQ(answer & 0xFFFFu, 200u);  // the last valid position
    EXPECT_NE(answer >> 16, 0u);        // and the error flag
    // A caller that compares the whole answer with the upper bound, without masking, also sees a
    // refusal: any bit in the high half makes it at least 65536, and the sign bit must stay clear.
    EXPECT_GT(static_cast<int32_t>(answer), 255);
}

TEST(UpDown, ArrowsStepFromTheTypedTextWithinTheRange) {
    SpinWithBuddy size(kGroupedSpin, 1, 2400, 2400);
    size.spin.StepByUser(+1);
    // Already at the upper bound, so the step changes nothing.
    EXPECT_EQ(size.buddy.GetWindowText(), "2,400");
    size.buddy.TypeByUser("999");
    // Counts from the typed 999, not from the earlier position 2400.
    size.spin.StepByUser(+1);
    EXPECT_EQ(size.buddy.GetWindowText(), "1,000");
    // 1000 - 5000 is -4000, which is clamped to the lower bound.
    size.spin.StepByUser(-5000);
    EXPECT_EQ(size.spin.GetPos32(), 1);
}

TEST(Edit, TypingHonoursDigitsOnlyAndTheLimit) {
    Edit level(kDigits);
    EXPECT_TRUE(level.TypeByUser("4095"));
    EXPECT_FALSE(level.TypeByUser("12a"));
    // A refused entry leaves the old text whole; the valid "12" at its front is not kept.
    EXPECT_EQ(level.GetWindowText(), "4095");
    // Too long a text is cut, not refused.
    EXPECT_TRUE(level.TypeByUser("123456"));
    EXPECT_EQ(level.GetWindowText(), "1234");
    level.SetWindowText("99999");  // the program is not limited
    EXPECT_EQ(level.GetWindowText(), "99999");
    level.SetWindowText("4,095");  // as an up-down writes it
    EXPECT_TRUE(level.TypeByUser("4,09"));  // a digit deleted: the separator may stay
    EXPECT_FALSE(level.TypeByUser("4,,09"));
    EXPECT_FALSE(level.TypeByUser("-4,09"));
    // The limit counts the separator too: five characters are cut to four, and the 9 goes.
    EXPECT_TRUE(level.TypeByUser("4,019"));
    EXPECT_EQ(level.GetWindowText(), "4,01");
    Edit any(kEdit);
    EXPECT_TRUE(any.TypeByUser("ﾃｽﾄ abc"));
    EXPECT_EQ(any.GetWindowText(), "ﾃｽﾄ abc");
}

TEST(ComboBox, TheOperatorCannotPickInADisabledList) {
    ComboBox list(kCombo);
    int changes = 0;
    list.OnSelChange([&] { ++changes; });
    list.AddString("Set");
    list.AddString("Req");
    list.SetCurSel(0);
    EXPECT_FALSE(list.SelectByUser(1));
    EXPECT_EQ(list.GetCurSel(), 0);
    list.EnableWindow(true);
    EXPECT_TRUE(list.SelectByUser(1));
    EXPECT_EQ(list.SelectedText(), "Req");
    // Only the operator's accepted pick is reported, neither the program's SetCurSel nor the
    // refused pick.
    EXPECT_EQ(changes, 1);
    // With two entries, index 2 is out of range; the call fails and also drops the selection that
    // was there.
    EXPECT_FALSE(list.SetCurSel(2));
    EXPECT_EQ(list.GetCurSel(), -1);
}

TEST(LogPane, TrimsTheOldestCharactersByCount) {
    LogPane log(kLog);
    log.SetLimitText(32768);
    std::string start;
    // Running letters instead of one repeated character, so that a cut one too short or too long
    // shows in the comparison.
    for (int i = 0; i < 32760; ++i) start.push_back(static_cast<char>('a' + i % 26));
    log.SetWindowText(start);
    const std::string text(20, 'Z');
    log.AppendLog(text);
    EXPECT_EQ(log.Length(), 32768u);
    EXPECT_EQ(log.Text(), start.substr(14) + "\r\n" + text);  // 32760 + 22 - 32768 = 14 removed
}

TEST(LogPane, EachTextFollowsALineEndAndClearEmptiesIt) {
    LogPane log(kLog);
    log.SetLimitText(32768);
    std::vector<std::string> seen;
    log.OnAppend([&](std::string_view bytes) { seen.emplace_back(bytes); });
    log.AppendLog("Receive error.");
    log.AppendLog("\x83\x82\x81\x5B\x83\x68");  // a reply in CP932
    EXPECT_EQ(log.Text(), "\r\nReceive error.\r\nモード");
    // Counted in characters: two line ends of 2, the 14 of the first text, and 3 for a reply that
    // came as 6 bytes.
    EXPECT_EQ(log.Length(), 2u + 14 + 2 + 3);
    EXPECT_EQ(seen.back(), "\x83\x82\x81\x5B\x83\x68");  // the console sees the bytes as received
    log.Clear();
    EXPECT_EQ(log.Length(), 0u);
    log.AppendLog("OK");
    // The line end comes first even in an emptied pane.
    EXPECT_EQ(log.Text(), "\r\nOK");
}

}  // namespace
