// The message pump of the window front end, in process on a private Xvfb:
// while a command lets the window process its messages, a real second click
// on Execute (xdotool) is delivered into the running handler, and the
// execute lock refuses it. A pump that held back input (wxSafeYield,
// YieldFor) or a lock that let its own thread in again would fail here.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/timer.h>

#include <cstdlib>
#include <functional>

#include "app/execute_lock.h"
#include "gui/dialog_view.h"
#include "gui/modal_window.h"
#include "gui/wx_frontend.h"
#include "toolkit/dialog.h"
#include "wx_test_main.h"
#include "x_session.h"

namespace {

using namespace guitest;


// A window of the main window's template whose Execute behaves like the
// flash write between two pieces: under the execute lock it lets the window
// process its messages until a second Execute has come in (or time is up).
class PumpingWindow : public toolkit::Dialog {
public:
    PumpingWindow() : toolkit::Dialog(102) {}

    std::function<void()> secondClick;
    ExecuteLock lock;
    int started = 0;
    int refused = 0;

protected:
    bool OnInitDialog() override {
        Item<toolkit::Button>(1007)->OnClicked([this] { OnExecute(); });
        return true;
    }

private:
    void OnExecute() {
        if (!lock.TryEnter()) {
            ++refused;
            return;
        }
        ++started;
        secondClick();
        PollUntil(
            [this] {
                toolkit::CurrentFrontend().PumpMessages();
                return refused > 0;
            },
            10s, 10ms);
        lock.Leave();
        EndDialog(toolkit::IDOK);
    }
};

TEST(MessagePump, ASecondExecuteClickComesInWhileACommandPumpsAndIsRefused) {
    gui::WxFrontend frontend;
    toolkit::SetFrontend(&frontend);
    Desk desk(TestServer());
    PumpingWindow window;

    // Once the window is on the screen, the operator clicks Execute; the
    // handler clicks it again while it pumps. A watchdog ends a stuck run.
    wxTimer clicker;
    wxTimer watchdog;
    frontend.SetWindowHook([&](gui::ModalWindow& shown) {
        // The hook runs before the window is shown: where Execute is on the
        // screen is asked only when clicking, once the window is there.
        const auto clickExecute = [&desk, &shown] {
            wxWindow* execute = shown.View().Widget(1007);
            const wxPoint centre = execute->GetScreenRect().GetPosition() + execute->GetSize() / 2;
            desk.Click(centre.x, centre.y);
        };
        window.secondClick = clickExecute;
        clicker.Bind(wxEVT_TIMER, [&shown, &clicker, clickExecute](wxTimerEvent&) {
            if (!shown.IsShownOnScreen()) return;
            clicker.Stop();
            clickExecute();
        });
        clicker.Start(50);
        watchdog.Bind(wxEVT_TIMER, [&shown](wxTimerEvent&) { shown.EndModal(toolkit::IDCANCEL); });
        watchdog.StartOnce(30000);
    });

    EXPECT_EQ(window.DoModal(), toolkit::IDOK) << "Execute never ran";
    EXPECT_EQ(window.started, 1);
    EXPECT_EQ(window.refused, 1) << "the second click did not come through the pump";
    EXPECT_FALSE(window.lock.IsHeld());
    toolkit::SetFrontend(nullptr);
}

}  // namespace

