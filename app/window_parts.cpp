#include "app/window_parts.h"

#include "app/CMainDlg.h"
#include "app/catalogue.h"
#include "res/control_ids.h"

namespace {

constexpr int kFlashPage = res::FindCommand(res::kFlashCode);
static_assert(kFlashPage >= 0);

}  // namespace

std::vector<toolkit::Dialog*> HostedPages(toolkit::Dialog& dialog) {
    std::vector<toolkit::Dialog*> pages;
    if (auto* main = dynamic_cast<CMainDlg*>(&dialog)) {
        for (int i = 0; i < res::kCommandCount; ++i) pages.push_back(&main->Page(i));
    }
    return pages;
}

void UnlockAllCommands(CMainDlg& main) {
    // The main window's controls that its template disables.
    using namespace res::main_window;
    for (int id : {kCommandList, kSetReqList, kClearButton}) {
        if (toolkit::Control* control = main.GetDlgItem(id)) control->EnableWindow(true);
    }
    // On the flash page the template disables exactly the read-back file's
    // edit, label and button.
    for (const auto& control : main.Page(kFlashPage).Controls()) {
        if (control->HasStyle(res::kDisabled)) control->EnableWindow(true);
    }
}
