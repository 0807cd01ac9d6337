// The command lines of the pages without arguments and of the debug page,
// byte by byte over a pty, and the reply cycle they share.
#include <gtest/gtest.h>

#include "support/manual_clock.h"
#include "support/page_fixture.h"

namespace {

using namespace std::chrono_literals;

// Pages are addressed by command index: 12, 27, 28 and 29 take no arguments, 32 is the debug page.
// What the unit received and what the window logged both keep growing through a test, so the tests
// compare against running totals.
class CommandCycle : public ::testing::Test {
protected:
    void TypeDebugLine(const std::string& text) {
        w.window.Page(32).Item<toolkit::Edit>(1010)->TypeByUser(text);
    }
    PageOnPty w;
};

TEST_F(CommandCycle, LinesAreByteExact) {
    struct Row {
        int command;
        const char* id;
        bool req;
        std::string line;
    };
    // The two "N" rows differ in ID and in mode yet expect the same line: that command carries
    // neither a mark nor an ID.
    const Row rows[] = {
        {12, "a", true, "?a IA1\r"}, {12, "F", false, "!F IA1\r"}, {12, "3", false, "!3 IA1\r"},
        {27, "0", false, "!0 IRS\r"}, {27, "f", true, "?f IRS\r"}, {28, "c", true, "?c IRT\r"},
        {28, "9", false, "!9 IRT\r"}, {29, "F", true, "N\r"},      {29, "1", false, "N\r"},
    };
    std::string expected;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        w.SelectCommand(row.command);
        w.SelectId(row.id);
        w.SelectReq(row.req);
        // The answer has to be in place before Execute, which waits for it before it returns.
        w.unit.Reply("@1 0\r");
        w.Execute();
        expected += row.line;
        EXPECT_EQ(w.unit.Received(), expected);
    }
    EXPECT_EQ(w.LogLines().size(), std::size(rows));
}

TEST_F(CommandCycle, RepliesAreLoggedOnceWhateverTheirLineEnd) {
    struct Row {
        std::string reply;
        std::string logged;
        uint32_t leftInRing;  // until the next command clears it
    };
    // A reply ends at its first CR or at 100 bytes, and leftInRing is what stays behind. "OK\r\n"
    // leaves the LF, 100 characters leave their CR, and 130 characters with a CR are 131 bytes, of
    // which 100 are logged and 31 stay. The last row is CP932 text that the log shows as UTF-8.
    const Row rows[] = {
        {"OK\r\n", "OK", 1},
        {"OK\n\r", "OK", 0},
        {std::string(100, 'R') + "\r", std::string(100, 'R'), 1},
        {std::string(130, 'L') + "\r", std::string(100, 'L'), 31},
        {"\x83\x82\x81\x5B\x83\x68\r", "モード", 0},
    };
    w.SelectCommand(12);
    std::vector<std::string> expected;
    for (const Row& row : rows) {
        w.unit.Reply(row.reply);
        w.Execute();
        expected.push_back(row.logged);
        EXPECT_EQ(w.LogLines(), expected);
        // The rest of a reply may still be on its way when Execute returns, so the count is
        // polled.
        EXPECT_TRUE(Eventually([&] { return w.link.session.UnreadBytes() == row.leftInRing; }));
    }
}

TEST_F(CommandCycle, NoReplyLogsReceiveErrorAtTheLimit) {
    w.SelectCommand(27);
    ManualClock clock(0xFFFFFF00u);  // the tick count wraps during the wait
    clock.Install();
    w.unit.Reply(std::nullopt);
    w.Execute();
    // The unsigned difference stays right across the wrap: the clock starts 256 ticks before zero
    // and ends at 9745, which is 10001 ticks on, the first one past a limit of 10000.
    EXPECT_EQ(clock.Now() - 0xFFFFFF00u, 10001u);
    EXPECT_EQ(w.LogLines(), (std::vector<std::string>{"Receive error."}));
    ASSERT_TRUE(w.unit.WaitForBytes(7));
    EXPECT_EQ(w.unit.Received(), "!1 IRS\r");
}

TEST_F(CommandCycle, ALateReplyIsNotTakenForTheNextCommandsReply) {
    w.SelectCommand(12);
    {
        ManualClock clock(1000);
        clock.Install();
        w.unit.Reply(std::nullopt);
        w.Execute();  // times out at once on the manual clock
    }
    w.link.peer.Send("LATE\r");  // the first command's reply, too late
    // All five bytes of "LATE\r" must be in the ring before the next command starts; otherwise the
    // test would not show that the command drops them.
    ASSERT_TRUE(Eventually([&] { return w.link.session.UnreadBytes() == 5; }));
    w.unit.Reply("MODEL\r");
    w.Execute();
    EXPECT_EQ(w.LogLines(), (std::vector<std::string>{"Receive error.", "MODEL"}));
}

TEST_F(CommandCycle, DebugPageSendsTheTypedTextAndCrOnly) {
    w.SelectCommand(32);
    w.SelectId("5");  // no effect on the debug line
    w.SelectReq(true);
    struct Row {
        std::string typed;
        std::string sent;
    };
    // The text goes out as typed, without a length limit at 300 characters, and an empty box still
    // sends its CR. The half-width row shrinks from nine UTF-8 bytes to three.
    const Row rows[] = {
        {"", "\r"},
        {"!1 IA1", "!1 IA1\r"},
        {"?a I73 2 1", "?a I73 2 1\r"},
        {"ﾃｽﾄ", "\xC3\xBD\xC4\r"},  // the unit reads CP932
        {std::string(300, 'D'), std::string(300, 'D') + "\r"},
    };
    std::string expected;
    for (const Row& row : rows) {
        TypeDebugLine(row.typed);
        w.Execute();
        expected += row.sent;
        ASSERT_TRUE(w.unit.WaitForBytes(expected.size()));
        EXPECT_EQ(w.unit.Received(), expected);
    }
    EXPECT_TRUE(w.LogLines().empty());  // nothing is logged
    EXPECT_EQ(w.window.Page(32).Item<toolkit::Edit>(1010)->GetWindowText(), std::string(300, 'D'));
}

TEST_F(CommandCycle, TheReplyToADebugLineIsNeverShown) {
    w.SelectCommand(32);
    TypeDebugLine("!1 IRT");
    w.Execute();
    ASSERT_TRUE(w.unit.WaitForBytes(7));
    w.link.peer.Send("@1 0 RESET\r");
    // Waits for the whole 11-byte reply, so that it lies unread when the next page executes and
    // has to be discarded there.
    ASSERT_TRUE(Eventually([&] { return w.link.session.UnreadBytes() == 11; }));
    w.SelectCommand(12);
    w.unit.Reply("TR-MX8QN-L\r");
    w.Execute();
    EXPECT_EQ(w.LogLines(), (std::vector<std::string>{"TR-MX8QN-L"}));
}

TEST_F(CommandCycle, DebugTextWithoutACp932FormIsRefused) {
    std::vector<std::string> boxes;
    struct BoxFrontend final : toolkit::Frontend {
        std::vector<std::string>* boxes = nullptr;
        int RunModal(toolkit::Dialog& d) override { return d.Result(); }
        int MessageBox(const toolkit::Dialog*, std::string_view text, std::string_view, unsigned) override {
            boxes->emplace_back(text);
            return toolkit::IDOK;
        }
        int BrowseForFile(toolkit::FileDialogKind, std::string&) override { return toolkit::IDCANCEL; }
        void PumpMessages() override {}
    } frontend;
    frontend.boxes = &boxes;
    toolkit::Frontend* previous = toolkit::SetFrontend(&frontend);
    w.SelectCommand(32);
    TypeDebugLine("!1 IA1 \xC3\xA9");  // é
    w.Execute();
    // The frontend is a local object, so the former one goes back in before this scope ends.
    toolkit::SetFrontend(previous);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(w.link.peer.Drain(50ms).empty());
}

}  // namespace
