#include "gui/main_window_extras.h"

#include <wx/menu.h>
#include <wx/utils.h>

#include "app/CMainDlg.h"
#include "gui/modal_window.h"
#include "gui/text.h"
#include "jobs/window_snapshot.h"
#include "toolkit/frontend.h"

namespace gui {
namespace {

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
    if (const std::string_view snapshot = main.SnapshotMenuText(); !snapshot.empty()) {
        const int saveItem = menu.Append(wxID_ANY, FromUtf8(snapshot))->GetId();
        // After the menu has gone: the picker and the run need the pointer,
        // which the menu holds until PopupMenu returns.
        menu.Bind(wxEVT_MENU, [&window, &main](wxCommandEvent&) { window.CallAfter([&main] { SaveSnapshotFromWindow(main, toolkit::CurrentFrontend()); }); },
                  saveItem);
    }
    window.PopupMenu(&menu, where);
}

}  // namespace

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
