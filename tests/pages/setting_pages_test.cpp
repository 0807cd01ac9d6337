// The settings pages (channel picture settings, display mode and size): their
// command lines byte by byte over a pty, in Set and Req, from the start
// values and from what an operator picks, types and steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "pages/line_page.h"
#include "support/manual_clock.h"
#include "support/page_fixture.h"

namespace {

// What the operator does to one control of a page: picks the list entry
// of that text, types the text into the edit, or steps the up-down with its
// arrows towards that position.
struct Action {
    int control;
    std::string value;
};

// The command indices of the settings pages.
constexpr int kSettingCommands[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 18, 22, 23, 25, 31};

class SettingPages : public ::testing::Test {
protected:
    void Operate(int command, const std::vector<Action>& actions) {
        CCommandPage& page = w.window.Page(command);
        for (const Action& a : actions) {
            toolkit::Control* control = page.GetDlgItem(a.control);
            if (auto* list = dynamic_cast<toolkit::ComboBox*>(control)) {
                EXPECT_TRUE(list->SelectByUser(list->FindExact(a.value))) << a.control << " " << a.value;
            } else if (auto* edit = dynamic_cast<toolkit::Edit*>(control)) {
                EXPECT_TRUE(edit->TypeByUser(a.value)) << a.control << " " << a.value;
            } else if (auto* spin = dynamic_cast<toolkit::UpDown*>(control)) {
                spin->StepByUser(std::stoi(a.value) - spin->GetPos32());
            } else {
                ADD_FAILURE() << "no control " << a.control << " on page " << command;
            }
        }
    }

    // Executes the selected command in `req` or Set; the line the unit got.
    std::string Run(bool req) {
        w.SelectReq(req);
        w.unit.Reply("@1 0\r");
        w.Execute();
        const std::string received = w.unit.Received();
        const std::string line = received.substr(std::min(m_seen, received.size()));
        m_seen = received.size();
        return line;
    }

    PageOnPty w;
    size_t m_seen = 0;
};

TEST_F(SettingPages, StartValuesGiveTheseLines) {
    const struct {
        int command;
        std::string set;
        std::string req;
    } rows[] = {
        {0, "!1 I00 0 0\r", "?1 I00 0\r"},
        {1, "!1 I01 0 0\r", "?1 I01 0\r"},
        {2, "!1 I02 0 0\r", "?1 I02 0\r"},
        {3, "!1 I1D 0\r", "?1 I1D\r"},
        {4, "!1 I55 0 0 0\r", "?1 I55 0\r"},
        {5, "!1 I56 0 0 0\r", "?1 I56 0\r"},
        {6, "!1 I57 0 0 0\r", "?1 I57 0\r"},
        {7, "!1 I58 0 0 0.00000000\r", "?1 I58 0\r"},
        {8, "!1 I59 0 0 0.00000000\r", "?1 I59 0\r"},
        {9, "!1 I5A 0 0 0.00000000\r", "?1 I5A 0\r"},
        {10, "!1 I73 0 0 A\r", "?1 I73 0 0\r"},
        {11, "!1 I8D 0 0\r", "?1 I8D 0\r"},
        {13, "!1 IC1 0 1\r", "?1 IC1 0\r"},
        {14, "!1 ICK 1 1\r", "?1 ICK\r"},
        {15, "!1 IE0 0 1\r", "?1 IE0 0\r"},
        {16, "!1 IE1 0 1 1\r", "?1 IE1 0\r"},
        {18, "!1 IE3 2048 2400 2048 2400 2048 2400 2048 2400\r", "?1 IE3\r"},
        {22, "!1 IGP 0 0\r", "?1 IGP 0\r"},
        {23, "!1 IGQ 0 0\r", "?1 IGQ 0\r"},
        {25, "!1 IL0 0\r", "?1 IL0\r"},
        {31, "!1 IPT 0 0 0\r", "?1 IPT 0\r"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.set);
        w.SelectCommand(row.command);
        EXPECT_EQ(Run(false), row.set);
        EXPECT_EQ(Run(true), row.req);
    }
}

struct LineRow {
    int command;
    const char* id;  // the main window's ID
    std::vector<Action> actions;
    std::string set;
    std::string req;
};

TEST_F(SettingPages, ChoicesGiveTheseLines) {
    const std::vector<LineRow> rows = {
        {1, "1", {{1000, "2"}, {1013, "ON"}}, "!1 I01 2 1\r", "?1 I01 2\r"},
        {25, "1", {{1013, "ON"}}, "!1 IL0 1\r", "?1 IL0\r"},
        {3, "1", {{1000, "A"}}, "!1 I1D A\r", "?1 I1D\r"},
        {3, "F", {{1000, "a"}}, "!F I1D a\r", "?F I1D\r"},  // lower case stays lower case
        {4, "1", {{1000, "3"}, {1013, "ON"}, {1016, "-2048"}}, "!1 I55 3 1 -2048\r", "?1 I55 3\r"},
        {4, "1", {{1013, "OFF"}, {1016, "2047"}}, "!1 I55 3 0 2047\r", "?1 I55 3\r"},  // OFF still sends the value
        {9, "1", {{1013, "ON"}, {1016, "8192"}}, "!1 I5A 0 1 1.00000000\r", "?1 I5A 0\r"},
        {10, "1", {{1000, "2"}, {1017, "Red"}, {1018, "C"}}, "!1 I73 2 1 C\r", "?1 I73 2 1\r"},
        {10, "a", {{1017, "Blue"}, {1018, "D"}}, "!a I73 2 3 D\r", "?a I73 2 3\r"},
        {11, "1", {{1000, "4"}, {1019, "ｶﾗｰﾊﾞｰ"}}, "!1 I8D 4 3\r", "?1 I8D 4\r"},
        {31, "1", {{1000, "1"}, {1017, "Green"}, {1056, "4095"}}, "!1 IPT 1 2 4095\r", "?1 IPT 1\r"},
        {13, "1", {{1000, "4"}, {1020, "2K"}}, "!1 IC1 4 2\r", "?1 IC1 4\r"},
        {14, "1", {{1020, "個別ｸﾛｯｸ"}, {1021, "全て強制出力"}}, "!1 ICK 2 2\r", "?1 ICK\r"},
        {23, "1", {{1020, "12bit Dual"}}, "!1 IGQ 0 3\r", "?1 IGQ 0\r"},
        {23, "1", {{1000, "2"}, {1020, "8bit Dual"}}, "!1 IGQ 2 1\r", "?1 IGQ 2\r"},
        {22, "1", {{1000, "3"}, {1053, "7"}}, "!1 IGP 3 7\r", "?1 IGP 3\r"},
        {15, "1", {{1020, "TR-MX8QN-LのEDIDを使用する"}}, "!1 IE0 0 3\r", "?1 IE0 0\r"},
        // The explicit size as the page starts: 2048 and 2400, read from
        // the grouped text the up-downs wrote, without grouping.
        {16, "1", {{1020, "ｻｲｽﾞを指定"}}, "!1 IE1 0 2 2048 2400\r", "?1 IE1 0\r"},
        // The stored size goes out; whatever the size edits hold does not.
        {16, "1", {{1020, "4種類から選択"}, {1022, "ｻｲｽﾞ3"}, {1023, "100"}}, "!1 IE1 0 1 3\r", "?1 IE1 0\r"},
        // The explicit size: the edits go out, the stored size does not.
        {16, "1", {{1000, "4"}, {1020, "ｻｲｽﾞを指定"}}, "!1 IE1 4 2 100 2400\r", "?1 IE1 4\r"},
        {16, "1", {{1023, "2,048"}, {1026, "1"}}, "!1 IE1 4 2 2048 1\r", "?1 IE1 4\r"},
        // Size 1's controls are numbered above sizes 2 and 3; the line goes by size.
        {18, "1",
         {{1037, "11"}, {1038, "12"}, {1028, "21"}, {1030, "22"}, {1032, "31"}, {1034, "32"}, {1040, "41"}, {1042, "42"}},
         "!1 IE3 11 12 21 22 31 32 41 42\r", "?1 IE3\r"},
        {18, "1", {{1035, "1,500"}, {1041, "2,400"}}, "!1 IE3 1500 12 21 22 31 32 41 2400\r", "?1 IE3\r"},
    };
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.set);
        w.SelectCommand(row.command);
        w.SelectId(row.id);
        Operate(row.command, row.actions);
        EXPECT_EQ(Run(false), row.set);
        EXPECT_EQ(Run(true), row.req);
    }
}

// One after another on the same page: what the value box or the arrows
// leave decides what goes out, and a text the spin does not take leaves
// the last valid position.
TEST_F(SettingPages, ValueBoxesAndArrows) {
    // Plain texts: GCC 12 at -O3 sees uninitialised strings in a long
    // table of std::string members that are not there.
    struct Row {
        int command;
        int control;
        const char* value;
        const char* set;
    };
    const Row rows[] = {
        {4, 1015, "3000", "!1 I55 0 0 0\r"},  // no valid number since start: 0
        {4, 1015, "-5", "!1 I55 0 0 -5\r"},
        {4, 1015, "1,000", "!1 I55 0 0 1000\r"},
        {4, 1015, "3000", "!1 I55 0 0 1000\r"},
        {4, 1015, "abc", "!1 I55 0 0 1000\r"},
        {4, 1015, "", "!1 I55 0 0 1000\r"},  // an emptied box: the last valid position
        {4, 1016, "-2048", "!1 I55 0 0 -2048\r"},
        {4, 1016, "-3000", "!1 I55 0 0 -2048\r"},  // the arrows stop at the range
        {4, 1016, "2047", "!1 I55 0 0 2047\r"},
        {7, 1016, "0", "!1 I58 0 0 0.00000000\r"},
        {7, 1016, "1", "!1 I58 0 0 0.00012207\r"},
        {7, 1016, "16", "!1 I58 0 0 0.00195313\r"},  // an exact half, rounded up
        {7, 1016, "4096", "!1 I58 0 0 0.50000000\r"},
        {7, 1016, "8192", "!1 I58 0 0 1.00000000\r"},
        {7, 1016, "32768", "!1 I58 0 0 4.00000000\r"},
        {7, 1016, "65535", "!1 I58 0 0 7.99987793\r"},
        {7, 1016, "70000", "!1 I58 0 0 7.99987793\r"},
        {7, 1015, "8,192", "!1 I58 0 0 1.00000000\r"},
        {7, 1015, "-5", "!1 I58 0 0 1.00000000\r"},
        {7, 1015, "65536", "!1 I58 0 0 1.00000000\r"},
        {7, 1015, "", "!1 I58 0 0 1.00000000\r"},
        {22, 1052, "7", "!1 IGP 0 7\r"},
        {22, 1052, "255", "!1 IGP 0 255\r"},
        {22, 1052, "300", "!1 IGP 0 255\r"},  // refused by the spin: the top of the range
        {22, 1053, "100", "!1 IGP 0 100\r"},
        {22, 1053, "400", "!1 IGP 0 255\r"},
        {22, 1052, "", "!1 IGP 0 255\r"},  // any entry the spin refuses
        {31, 1055, "12", "!1 IPT 0 0 12\r"},
        {31, 1055, "5000", "!1 IPT 0 0 4095\r"},
        {31, 1055, "12345", "!1 IPT 0 0 1234\r"},  // the box takes four characters
        {31, 1055, "", "!1 IPT 0 0 1234\r"},       // an emptied box: the last valid position
        {31, 1056, "5000", "!1 IPT 0 0 4095\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.set) + " after " + row.value);
        w.SelectCommand(row.command);
        Operate(row.command, {{row.control, row.value}});
        EXPECT_EQ(Run(false), row.set);
    }
    EXPECT_EQ(w.window.Page(31).Item<toolkit::Edit>(1055)->GetWindowText(), "4,095");
}

TEST_F(SettingPages, EachPageObjectKeepsItsOwnSelections) {
    Operate(0, {{1000, "2"}, {1013, "ON"}});
    Operate(5, {{1000, "1"}, {1016, "100"}});
    Operate(8, {{1013, "ON"}, {1016, "8192"}});
    w.SelectCommand(12);  // away and back changes nothing
    const struct {
        int command;
        std::string set;
    } rows[] = {
        {0, "!1 I00 2 1\r"},           {1, "!1 I01 0 0\r"},           {2, "!1 I02 0 0\r"},
        {4, "!1 I55 0 0 0\r"},         {5, "!1 I56 1 0 100\r"},       {6, "!1 I57 0 0 0\r"},
        {7, "!1 I58 0 0 0.00000000\r"}, {8, "!1 I59 0 1 1.00000000\r"}, {9, "!1 I5A 0 0 0.00000000\r"},
    };
    for (const auto& row : rows) {
        w.SelectCommand(row.command);
        EXPECT_EQ(Run(false), row.set);
    }
}

TEST_F(SettingPages, NoReplyLogsOneReceiveErrorAndThePageWorksAgain) {
    std::vector<std::string> expected;
    for (int command : kSettingCommands) {
        SCOPED_TRACE(command);
        w.SelectCommand(command);
        {
            ManualClock clock(0xFFFFF000u);
            clock.Install();
            w.unit.Reply(std::nullopt);
            w.Execute();
            EXPECT_EQ(clock.Now() - 0xFFFFF000u, 10001u);
        }
        w.unit.Reply("@1 0\r");
        w.Execute();
        expected.insert(expected.end(), {"Receive error.", "@1 0"});
    }
    EXPECT_EQ(w.LogLines(), expected);
}

// p / 8192 to eight decimals, from its thirteen exact decimals (p * 5^13
// / 10^13), rounded by hand: an exact half goes up.
std::string ExactGain(int p) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%014llu", static_cast<unsigned long long>(p) * 1220703125ull);
    std::string kept(digits, 9);  // the integer digit and eight decimals
    if (std::string(digits + 9) >= "50000") {
        size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i > 0) ++kept[i - 1];
    }
    return kept.substr(0, 1) + "." + kept.substr(1);
}

TEST(GainText, EveryPositionIsExactWithHalvesRoundedUp) {
    for (int p = 0; p <= 65535; ++p) ASSERT_EQ(GainText(p), ExactGain(p)) << p;
    EXPECT_EQ(ExactGain(16), "0.00195313");
    EXPECT_EQ(ExactGain(65535), "7.99987793");
}

}  // namespace
