#include "gui/main_window_extras.h"

#include <wx/menu.h>
#include <wx/utils.h>

#include "app/CMainDlg.h"
#include "app/catalogue.h"
#include "gui/modal_window.h"
#include "gui/text.h"

namespace gui {
namespace {

// The main window's controls that its template disables.
constexpr int kCommandList = 1002;
constexpr int kSetReqList = 1006;
constexpr int kClearButton = 1012;
constexpr std::string_view kFlashCode = "IFL";

int FlashPageIndex() {
    const auto& catalogue = Catalogue();
    for (int i = 0; i < kCommandCount; ++i) {
        if (catalogue[static_cast<size_t>(i)].code == kFlashCode) return i;
    }
    return -1;
}

void ShowAboutMenu(ModalWindow& window, CMainDlg& main, const wxPoint& where) {
    const std::string_view text = main.AboutMenuText();
    if (text.empty()) return;
    if (window.CommandRunning()) {
        wxBell();
        return;
    }
    wxMenu menu;
    // The "&A" of the entry's text is the access key in wxWidgets as well.
    const int item = menu.Append(wxID_ANY, FromUtf8(text))->GetId();
    menu.Bind(wxEVT_MENU, [&main](wxCommandEvent&) { main.OnSysCommand(CMainDlg::kAboutCommand); }, item);
    window.PopupMenu(&menu, where);
}

}  // namespace

void UnlockAllCommands(CMainDlg& main) {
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

void AttachAboutMenu(ModalWindow& window, CMainDlg& main) {
    window.Bind(wxEVT_CONTEXT_MENU, [&window, &main](wxContextMenuEvent& event) {
        const wxPoint where = event.GetPosition() == wxDefaultPosition ? wxDefaultPosition
                                                                       : window.ScreenToClient(event.GetPosition());
        ShowAboutMenu(window, main, where);
    });
    window.Bind(wxEVT_CHAR_HOOK, [&window, &main](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_SPACE && event.GetModifiers() == wxMOD_ALT) {
            ShowAboutMenu(window, main, wxPoint(0, 0));
            return;
        }
        event.Skip();
    });
}

}  // namespace gui
