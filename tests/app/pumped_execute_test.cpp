// The main window's execute lock while the flash page lets the window
// process its messages between the steps of a transfer: an Execute pressed
// then starts nothing, and the transfer goes on to its end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/flash_unit.h"
#include "support/manual_clock.h"
#include "support/window_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Presses Execute on the window at every pump.
struct PressingFrontend final : toolkit::Frontend {
    explicit PressingFrontend(CMainDlg& pressed) : window(pressed) {}
    CMainDlg& window;
    int pumps = 0;
    int RunModal(toolkit::Dialog& d) override { return d.Result(); }
    int MessageBox(const toolkit::Dialog*, std::string_view text, std::string_view, unsigned) override {
        ADD_FAILURE() << "a box: " << text;
        return toolkit::IDOK;
    }
    int BrowseForFile(toolkit::FileDialogKind, std::string&) override { return toolkit::IDCANCEL; }
    void PumpMessages() override {
        ++pumps;
        window.CommandByUser(1007);
    }
};

// An image of two flash pieces in the test's temporary folder.
std::string WriteTwoPieceImage() {
    const std::string path = ::testing::TempDir() + "pumped_execute_" + std::to_string(::getpid()) + ".bin";
    std::ofstream(path, std::ios::binary) << std::string(2 * 262144, '\x5A');
    return path;
}

TEST(MainWindowFlash, ExecuteDuringAPumpedTransferIsIgnored) {
    WindowOnLink w;
    QuietLineClock clock{0xFFFF0000u};  // after the window's own clock, so that it is the one in force
    FlashUnit unit{w.link.peer};
    const std::string image = WriteTwoPieceImage();
    w.SelectCommand(30);
    w.window.Page(30).Item<toolkit::Edit>(1025)->SetWindowText(image);
    w.window.Page(30).Item<toolkit::Edit>(1049)->SetWindowText("0");

    PressingFrontend frontend{w.window};
    toolkit::Frontend* previous = toolkit::SetFrontend(&frontend);
    w.Execute();
    toolkit::SetFrontend(previous);
    std::filesystem::remove(image);

    EXPECT_GE(frontend.pumps, 6);
    EXPECT_EQ(unit.Lines(), (Lines{"!1 IFL 000000 262144", "!1 IFL 040000 262144"}));
    EXPECT_EQ(w.LogLines(), (Lines{"Transfer [1/2]", "@1 0", "@1 0", "Transfer [2/2]", "@1 0", "@1 0"}));
}

}  // namespace
