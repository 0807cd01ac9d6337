#include "gui/child_dialogs.h"

#include "app/CMainDlg.h"

namespace gui {

std::vector<toolkit::Dialog*> ChildDialogs(toolkit::Dialog& dialog) {
    std::vector<toolkit::Dialog*> children;
    // Only the main window hosts pages.
    if (auto* main = dynamic_cast<CMainDlg*>(&dialog)) {
        for (int i = 0; i < kCommandCount; ++i) children.push_back(&main->Page(i));
    }
    return children;
}

}  // namespace gui
