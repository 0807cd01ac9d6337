#include "app/window_parts.h"

#include "app/CMainDlg.h"
#include "app/catalogue.h"
#include "res/control_ids.h"

namespace {

constexpr std::string_view kFlashCode = "IFL";

int FlashPageIndex() {
    const auto& catalogue = Catalogue();
    for (int i = 0; i < kCommandCount; ++i) {
        if (catalogue[static_cast<size_t>(i)].code == kFlashCode) return i;
    }
    return -1;
}

}  // namespace

std::vector<toolkit::Dialog*> HostedPages(toolkit::Dialog& dialog) {
    std::vector<toolkit::Dialog*> pages;
    if (auto* main = dynamic_cast<CMainDlg*>(&dialog)) {
        for (int i = 0; i < kCommandCount; ++i) pages.push_back(&main->Page(i));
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
    if (const int flash = FlashPageIndex(); flash >= 0) {
        for (const auto& control : main.Page(flash).Controls()) {
            if (control->HasStyle(res::kDisabled)) control->EnableWindow(true);
        }
    }
}
