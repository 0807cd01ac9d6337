/*
 * Tests the main window as an operator meets it: the command list and its pages, which controls
 * start locked, running a command, the log and the About box. The list position, the page index
 * and the command run are meant to agree, and several tests check that link from different sides.
 * Tests that execute a command usually queue the unit's reply first, call Execute, and then
 * compare the bytes received or the log. Two tests install their own toolkit frontend to catch
 * modal calls and put the previous one back afterwards.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "app/CAboutDlg.h"
#include "app/window_parts.h"
#include "pages/CDbgDialog.h"
#include "pages/CIA1Dialog.h"
#include "res/lists.h"
#include "support/manual_clock.h"
#include "support/window_fixture.h"

namespace {

class MainWindow : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so window state, log and received
    // bytes do not carry over from one test to the next.
    WindowOnPty w;
};

TEST_F(MainWindow, CatalogueHoldsThe33CommandsInOrder) {
    struct Row {
        int index;
        int templateId;
        const char* code;  // as stored in or carried by the page
        const char* label;
    };
    // A sample of 17 of the 33 entries; index is the position in the command list and also the
    // page number.
    const Row rows[] = {
        {0, 130, "I00", "Hide切り替え Ch-R"},  {2, 130, "I02", "Hide切り替え Ch-B"},
        {3, 132, "", "ID変更"},                {4, 133, "I55", "ｵﾌｾｯﾄ Ch-R ON/OFF 値"},
        {9, 134, "I5A", "ｹﾞｲﾝ Ch-B ON/OFF 値"}, {12, 137, "IA1", "ﾓﾃﾞﾙ名の取得"},
        {18, 144, "", "ｻｲｽﾞ値書替"},           {19, 143, "IG0", "ｶﾞﾝﾏﾃｰﾌﾞﾙ書替 R"},
        {21, 143, "IG2", "ｶﾞﾝﾏﾃｰﾌﾞﾙ書替 B"},    {23, 150, "", "指定ChのDVI画面ﾓｰﾄﾞ設定"},
        {26, 146, "", "TR-MX8QN-Lのﾚｼﾞｽﾀｱｸｾｽ"}, {27, 147, "IRS", "設定値ﾘｾｯﾄ"},
        {28, 153, "IRT", "TR-MX8QN-Lﾘｾｯﾄ"},     {29, 148, "", "通信確認ｺﾏﾝﾄﾞ"},
        {30, 149, "", "Flash Write"},          {31, 154, "", "ﾃｽﾄﾊﾟﾀｰﾝ階調変更"},
        {32, 131, "", "ﾃﾞﾊﾞｯｸﾞ画面"},
    };
    // Fatal on purpose, because the loop below indexes the list and the pages with positions up to
    // 32.
    ASSERT_EQ(w.window.m_commandCombo->GetCount(), 33);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(w.window.m_commandCombo->GetLBText(row.index), row.label);
        EXPECT_EQ(w.window.Page(row.index).TemplateId(), row.templateId);
        EXPECT_EQ(w.window.Page(row.index).Code(), row.code);
    }
    // Shared classes: one object per command, each its own.
    const CCommandPage& hideR = w.window.Page(0);
    const CCommandPage& hideG = w.window.Page(1);
    const CCommandPage& modelName = w.window.Page(12);
    const CCommandPage& debug = w.window.Page(32);
    // typeid on a reference to a polymorphic object gives its dynamic type, so this compares the
    // actual page classes, not CCommandPage with itself.
    EXPECT_EQ(typeid(hideR), typeid(hideG));
    EXPECT_NE(&hideR, &hideG);
    EXPECT_EQ(typeid(modelName), typeid(CIA1Dialog));
    EXPECT_EQ(typeid(debug), typeid(CDbgDialog));
}

TEST_F(MainWindow, StartsOnTheFlashPageWithId1AndSet) {
    EXPECT_EQ(w.window.VisiblePage(), 30);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(w.window.Page(i).IsVisible(), i == 30) << i;
    EXPECT_EQ(w.window.m_idCombo->SelectedText(), "1");
    EXPECT_EQ(w.window.m_idCombo->GetCount(), 22);
    EXPECT_EQ(w.window.m_setReqCombo->SelectedText(), "Set");
    EXPECT_EQ(w.window.m_commandCombo->SelectedText(), "Flash Write");
    // As the template has them: only the ID list and Execute are for the operator.
    EXPECT_TRUE(w.window.m_idCombo->IsEnabled());
    EXPECT_FALSE(w.window.m_commandCombo->IsEnabled());
    EXPECT_FALSE(w.window.m_setReqCombo->IsEnabled());
    // 1012 is the button that clears the log, 1007 is Execute and 1 is the hidden OK.
    EXPECT_FALSE(w.window.Item<toolkit::Button>(1012)->IsEnabled());
    EXPECT_TRUE(w.window.Item<toolkit::Button>(1007)->IsEnabled());
    EXPECT_FALSE(w.window.Item<toolkit::Button>(1)->IsVisible());
    EXPECT_TRUE(w.window.m_log->IsReadOnly());
    EXPECT_EQ(w.window.m_log->LimitText(), 32768);
}

TEST_F(MainWindow, PagesLieOverTheFrame) {
    const res::Rect frame = w.window.m_frame->Template().rect;
    for (int i = 0; i < 33; ++i) {
        const res::Rect& placed = w.window.Page(i).Placement();
        // Comparing tuples checks position and size in one step, so a page that is merely shifted
        // fails as well.
        EXPECT_EQ(std::tie(placed.x, placed.y, placed.cx, placed.cy), std::tie(frame.x, frame.y, frame.cx, frame.cy));
    }
}

TEST_F(MainWindow, FrontEndsFindThePagesAndCanUnlockEveryCommand) {
    const std::vector<toolkit::Dialog*> pages = HostedPages(w.window);
    // Must stop the test on a mismatch, since the loop below indexes the vector by page number.
    ASSERT_EQ(pages.size(), 33u);
    // Compares addresses: the list has to hold the window's own pages, in command order.
    for (int i = 0; i < 33; ++i) EXPECT_EQ(pages[static_cast<size_t>(i)], &w.window.Page(i)) << i;
    CAboutDlg about;
    EXPECT_TRUE(HostedPages(about).empty());

    UnlockAllCommands(w.window);
    for (int id : {1002, 1006, 1012}) EXPECT_TRUE(w.window.GetDlgItem(id)->IsEnabled()) << id;
    EXPECT_FALSE(w.window.Item<toolkit::Button>(1)->IsVisible());  // the hidden OK stays hidden
    // The flash page's read-back file: its edit, its browse button and their label.
    int enabledOnFlashPage = 0;
    for (const auto& control : w.window.Page(30).Controls()) {
        EXPECT_TRUE(control->IsEnabled()) << control->Id();
        // The style still tells how the template had the control, even though it is enabled by
        // now. The count therefore shows that three controls were really unlocked.
        enabledOnFlashPage += control->HasStyle(res::kDisabled) ? 1 : 0;
    }
    EXPECT_EQ(enabledOnFlashPage, 3);
    // Now a command and Req can be chosen as the operator would.
    EXPECT_TRUE(w.window.m_commandCombo->SelectByUser(12));
    EXPECT_TRUE(w.window.m_setReqCombo->SelectByUser(1));
}

TEST_F(MainWindow, SelectingACommandShowsOnlyItsPageAndExecuteRunsIt) {
    // The list starts disabled, so it is enabled before a choice is made as the operator would.
    w.window.m_commandCombo->EnableWindow(true);
    ASSERT_TRUE(w.window.m_commandCombo->SelectByUser(12));
    for (int i = 0; i < 33; ++i) EXPECT_EQ(w.window.Page(i).IsVisible(), i == 12) << i;
    // The reply is queued before Execute, because the log is checked as soon as Execute returns.
    w.unit.Reply("TR-MX8QN-L\r");
    w.Execute();
    EXPECT_EQ(w.unit.Received(), "!1 IA1\r");
    EXPECT_EQ(w.LogLines(), (std::vector<std::string>{"TR-MX8QN-L"}));
    // Valid positions are 0 to 32. The refused choice must also leave the current page showing,
    // which the next check confirms.
    EXPECT_FALSE(w.window.m_commandCombo->SelectByUser(33));  // no such entry
    EXPECT_EQ(w.window.VisiblePage(), 12);
}

TEST_F(MainWindow, EachIndexRunsThePageOfTheSameIndex) {
    struct Row {
        int index;
        const char* line;
    };
    const Row rows[] = {{27, "!1 IRS\r"}, {28, "!1 IRT\r"}, {29, "N\r"}};
    // Received() returns everything since the start of the test, so the expected text grows as
    // well: after the second row it is "!1 IRS\r!1 IRT\r".
    std::string expected;
    for (const Row& row : rows) {
        w.SelectCommand(row.index);
        w.unit.Reply("@1 0\r");
        w.Execute();
        expected += row.line;
        EXPECT_EQ(w.unit.Received(), expected);
    }
}

TEST_F(MainWindow, ExecuteWhileACommandRunsDoesNothing) {
    // The debug page's error box is a nested message loop inside Execute: a
    // click on Execute delivered there must not start a second command.
    struct ReenteringFrontend final : toolkit::Frontend {
        CMainDlg* window = nullptr;
        int boxes = 0;
        int RunModal(toolkit::Dialog& d) override { return d.Result(); }
        int MessageBox(const toolkit::Dialog*, std::string_view, std::string_view, unsigned) override {
            // Counted before the second click, so a nested run that opened another box would raise
            // the count above the 1 expected below.
            ++boxes;
            window->CommandByUser(1007);  // the second click
            return toolkit::IDOK;
        }
        int BrowseForFile(toolkit::FileDialogKind, std::string&) override { return toolkit::IDCANCEL; }
        void PumpMessages() override {}
    } frontend;
    frontend.window = &w.window;
    toolkit::Frontend* previous = toolkit::SetFrontend(&frontend);
    w.SelectCommand(32);
    w.window.Page(32).Item<toolkit::Edit>(1010)->TypeByUser("\xF0\x9F\x98\x80");  // not sendable
    w.Execute();
    // Restored before the second Execute, and so that the toolkit keeps no pointer to a local
    // object once the test ends.
    toolkit::SetFrontend(previous);
    EXPECT_EQ(frontend.boxes, 1);
    // Waits a short while before deciding, so that bytes arriving slightly late would still be
    // noticed.
    EXPECT_TRUE(w.link.peer.Drain(std::chrono::milliseconds(50)).empty());

    // Once the command has ended the lock is free again.
    w.window.Page(32).Item<toolkit::Edit>(1010)->TypeByUser("!1 IA1");
    w.Execute();
    // Seven bytes are the six typed characters and one more that the page adds.
    EXPECT_TRUE(w.unit.WaitForBytes(7));
}

TEST_F(MainWindow, AppendLogTrimsAndClearEmpties) {
    std::string start(32760, 'x');
    // Marks the oldest 14 characters without changing the length, so that the trimmed part can be
    // recognised.
    start.replace(0, 14, "0123456789ABCD");
    w.window.m_log->SetWindowText(start);
    w.window.AppendLog(std::string(20, 'N'));
    // 32760 + 20 characters + 2 that AppendLog adds make 32782, which is 14 over the limit of
    // 32768. Had one character fewer been cut, the text would start with 'D'.
    EXPECT_EQ(w.window.m_log->Length(), 32768u);
    EXPECT_EQ(w.window.m_log->Text().substr(0, 3), "xxx");  // the oldest 14 went
    // The clear button starts disabled and has to be enabled before it is pressed.
    w.window.Item<toolkit::Button>(1012)->EnableWindow(true);
    w.window.CommandByUser(1012);
    EXPECT_EQ(w.window.m_log->Length(), 0u);
    w.window.AppendLog("OK");
    EXPECT_EQ(w.LogLines(), (std::vector<std::string>{"OK"}));
}

TEST_F(MainWindow, AboutEntryOpensTheAboutBox) {
    EXPECT_EQ(w.window.AboutMenuText(), "バージョン情報 tr-mx8qn-l_tool(&A)...");
    struct RecordingFrontend final : toolkit::Frontend {
        int shown = 0;
        int RunModal(toolkit::Dialog& d) override {
            // Records which dialog was opened, then presses OK in place of a user, so the modal
            // call returns at once.
            shown = d.TemplateId();
            d.CommandByUser(toolkit::IDOK);
            return d.Result();
        }
        int MessageBox(const toolkit::Dialog*, std::string_view, std::string_view, unsigned) override { return 1; }
        int BrowseForFile(toolkit::FileDialogKind, std::string&) override { return toolkit::IDCANCEL; }
        void PumpMessages() override {}
    } frontend;
    toolkit::Frontend* previous = toolkit::SetFrontend(&frontend);
    w.window.OnSysCommand(0xF060);  // another system command: nothing of ours
    // Still the initial 0, so no dialog was opened; the About box would have stored its template
    // number, 100.
    EXPECT_EQ(frontend.shown, 0);
    w.window.OnSysCommand(CMainDlg::kAboutCommand | 0x3);  // the low four bits do not count
    EXPECT_EQ(frontend.shown, 100);
    toolkit::SetFrontend(previous);
}

}  // namespace
