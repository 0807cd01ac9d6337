#include "toolkit/frontend.h"

#include <atomic>

#include "platform/debug_output.h"
#include "toolkit/dialog.h"

namespace toolkit {
namespace {

// Without a front end there is nobody to answer: dialogs end as cancelled,
// message boxes go to the debug output.
class HeadlessFrontend final : public Frontend {
public:
    int RunModal(Dialog& dialog) override {
        dialog.EndDialog(IDCANCEL);
        return IDCANCEL;
    }
    int MessageBox(const Dialog*, std::string_view text, std::string_view, unsigned) override {
        platform::DebugOutput(text);
        return IDOK;
    }
    int BrowseForFile(FileDialogKind, std::string&) override { return IDCANCEL; }
    void PumpMessages() override {}
};

HeadlessFrontend g_headless;
std::atomic<Frontend*> g_frontend{&g_headless};
thread_local Frontend* t_frontend = nullptr;

}  // namespace

Frontend& CurrentFrontend() { return t_frontend != nullptr ? *t_frontend : *g_frontend.load(); }

Frontend* SetThreadFrontend(Frontend* frontend) {
    Frontend* previous = t_frontend;
    t_frontend = frontend;
    return previous;
}

Frontend* SetFrontend(Frontend* frontend) {
    Frontend* previous = g_frontend.exchange(frontend != nullptr ? frontend : &g_headless);
    return previous == &g_headless ? nullptr : previous;
}

}  // namespace toolkit
