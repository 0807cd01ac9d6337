/*
 * Runs the application from its port choice to its end with a scripted operator in place of the
 * user interface. The fixture installs that operator as the toolkit's frontend; Run() comes back
 * to it for its dialogs and boxes, and the tests read from its records what was shown and in what
 * order. The TRMX_COM variables decide which device a port name opens, so a test sets them before
 * it calls Run().
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/CMainDlg.h"
#include "app/tr-mx8qn-l_tool.h"
#include "support/link_fixture.h"

namespace {

// Plays the operator at start-up: answers the port choice and records what
// else was shown.
struct StartupFrontend final : toolkit::Frontend {
    int portIndex = 0;  // -1: Cancel
    std::vector<int> shown;
    std::vector<std::string> boxes;
    std::vector<unsigned> boxTypes;
    std::function<void(CMainDlg&)> whileMainWindowRuns;

    int RunModal(toolkit::Dialog& d) override {
        shown.push_back(d.TemplateId());
        // Template 129 is the port choice. Any other dialog is closed with Cancel, after the hook
        // has had its turn if it is the main window, and that lets Run() return.
        if (d.TemplateId() == 129) {
            if (portIndex < 0) {
                d.CommandByUser(toolkit::IDCANCEL);
            } else {
                d.Item<toolkit::ComboBox>(1000)->SelectByUser(portIndex);
                d.CommandByUser(toolkit::IDOK);
            }
        } else {
            if (auto* main = dynamic_cast<CMainDlg*>(&d); main && whileMainWindowRuns) whileMainWindowRuns(*main);
            d.CommandByUser(toolkit::IDCANCEL);
        }
        return d.Result();
    }
    int MessageBox(const toolkit::Dialog*, std::string_view text, std::string_view, unsigned type) override {
        boxes.emplace_back(text);
        boxTypes.push_back(type);
        return toolkit::IDOK;
    }
    int BrowseForFile(toolkit::FileDialogKind, std::string&) override { return toolkit::IDCANCEL; }
    void PumpMessages() override {}
};

class Startup : public ::testing::Test {
protected:
    Startup() { previous = toolkit::SetFrontend(&frontend); }
    ~Startup() override {
        // Put back before the members go, or the toolkit would keep a pointer to a destroyed
        // frontend. The variables are cleared so that no port mapping reaches the next test.
        toolkit::SetFrontend(previous);
        for (const char* name : {"TRMX_COM1", "TRMX_COM3", "TRMX_COM16"}) unsetenv(name);
    }
    // Finds out by opening the device, which counts on Open() failing while the application holds
    // it. The probe closes again at once, so it does not itself keep the port taken.
    bool PortIsFree(const std::string& path) {
        SerialPort probe;
        probe.m_devicePath = path;
        probe.m_baudRate = 19200;
        if (probe.Open() != 1) return false;
        probe.Close();
        return true;
    }
    QuickCloseClock clock;
    StartupFrontend frontend;
    toolkit::Frontend* previous = nullptr;
};

TEST_F(Startup, PortChoiceOffersCom1ToCom16) {
    frontend.portIndex = -1;
    Ctrmx8qnl_toolApp app;
    std::vector<std::string> entries;
    struct : toolkit::Frontend {
        std::vector<std::string>* entries = nullptr;
        int RunModal(toolkit::Dialog& d) override {
            *entries = d.Item<toolkit::ComboBox>(1000)->Entries();
            EXPECT_EQ(d.Item<toolkit::ComboBox>(1000)->GetCurSel(), 0);
            d.CommandByUser(toolkit::IDCANCEL);
            return d.Result();
        }
        int MessageBox(const toolkit::Dialog*, std::string_view, std::string_view, unsigned) override { return 1; }
        int BrowseForFile(toolkit::FileDialogKind, std::string&) override { return 2; }
        void PumpMessages() override {}
    } lister;
    lister.entries = &entries;
    toolkit::SetFrontend(&lister);
    app.Run();
    // Stops here if the list is empty, since front() and back() need an entry.
    ASSERT_EQ(entries.size(), 16u);
    EXPECT_EQ(entries.front(), "COM1");
    EXPECT_EQ(entries.back(), "COM16");
}

TEST_F(Startup, CancelEndsWithoutMessageAndWithoutAPort) {
    setenv("TRMX_COM1", "/dev/trmx-no-such-port", 1);  // opening it would show a box
    frontend.portIndex = -1;
    Ctrmx8qnl_toolApp app;
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(frontend.shown, (std::vector<int>{129}));
    EXPECT_TRUE(frontend.boxes.empty());
    EXPECT_EQ(app.m_port, nullptr);
}

TEST_F(Startup, APortThatCannotBeOpenedShowsTheErrorBoxAndEnds) {
    setenv("TRMX_COM3", "/dev/trmx-no-such-port", 1);
    // The index counts from 0, so 2 is COM3, the port mapped above.
    frontend.portIndex = 2;
    Ctrmx8qnl_toolApp app;
    app.Run();
    EXPECT_EQ(frontend.boxes, (std::vector<std::string>{"COMM Port Open Error"}));
    EXPECT_EQ(frontend.boxTypes, (std::vector<unsigned>{toolkit::MB_OK | toolkit::MB_ICONERROR}));
    EXPECT_EQ(frontend.shown, (std::vector<int>{129}));  // no main window
    EXPECT_EQ(app.m_port, nullptr);
}

TEST_F(Startup, ChosenPortIsHeldWhileTheWindowRunsAndClosedBeforeTheEnd) {
    PtyPeer peer;
    setenv("TRMX_COM16", peer.SlavePath().c_str(), 1);
    frontend.portIndex = 15;
    // Starts false, so the test also fails if the main window never ran.
    bool heldWhileRunning = false;
    frontend.whileMainWindowRuns = [&](CMainDlg& window) {
        heldWhileRunning = !PortIsFree(peer.SlavePath());
        EXPECT_EQ(window.VisiblePage(), 30);
    };
    Ctrmx8qnl_toolApp app;
    app.Run();
    EXPECT_EQ(frontend.shown, (std::vector<int>{129, 102}));
    EXPECT_TRUE(frontend.boxes.empty());
    EXPECT_TRUE(heldWhileRunning);
    EXPECT_EQ(app.m_port, nullptr);
    // Checked while app still exists: Run() itself must let go of the port, not the destructor.
    EXPECT_TRUE(PortIsFree(peer.SlavePath()));
    EXPECT_EQ(app.m_pMainWnd, nullptr);
}

}  // namespace
