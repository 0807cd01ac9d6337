#include "gui/modal_window.h"

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/window_parts.h"
#include "gui/icon.h"
#include "gui/text.h"

namespace gui {

ModalWindow::ModalWindow(toolkit::Dialog& dialog, wxWindow* parent, std::function<bool()> commandRunning)
    : wxDialog(parent, wxID_ANY, FromUtf8(dialog.Template().caption), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_dialog(dialog),
      m_commandRunning(std::move(commandRunning)) {
    SetIcon(ProgramWindowIcon());
    m_view = std::make_unique<DialogView>(dialog, this, [this] { EndIfEnded(); });
    for (toolkit::Dialog* child : HostedPages(dialog)) m_view->AddChild(*child);

    // The template's size is the client area; its place is relative to the
    // owner's client area, or to the screen for a window without owner.
    const res::Rect& rect = dialog.Template().rect;
    SetClientSize(m_view->Units().Size(rect));
    const wxPoint place = m_view->Units().Point(rect);
    Move(parent != nullptr ? parent->ClientToScreen(place) : place);

    Bind(wxEVT_CLOSE_WINDOW, &ModalWindow::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &ModalWindow::OnCharHook, this);
}

ModalWindow::~ModalWindow() = default;

int ModalWindow::Run() {
    if (!m_dialog.HasEnded()) ShowModal();
    return m_dialog.Result();
}

void ModalWindow::EndIfEnded() {
    if (m_dialog.HasEnded() && IsModal()) EndModal(m_dialog.Result());
}

void ModalWindow::OnClose(wxCloseEvent& event) {
    if (event.CanVeto() && RefusedWhileCommandRuns(toolkit::IDCANCEL)) {
        event.Veto();
        return;
    }
    // The close box is Cancel. A close that cannot be refused while a command
    // runs ends the model now and the window once the command has returned:
    // the modal loop below that command cannot end before it.
    m_dialog.CommandByUser(toolkit::IDCANCEL);
    EndIfEnded();
    if (!m_dialog.HasEnded() && event.CanVeto()) event.Veto();
}

void ModalWindow::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE && !event.HasAnyModifiers()) {
        if (RefusedWhileCommandRuns(toolkit::IDCANCEL)) return;
        m_dialog.CommandByUser(toolkit::IDCANCEL);
        EndIfEnded();
        return;
    }
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
        // A focused button takes Enter itself, and the log pane keeps its Return.
        const wxWindow* focus = FindFocus();
        const auto* text = dynamic_cast<const wxTextCtrl*>(focus);
        if (dynamic_cast<const wxButton*>(focus) != nullptr || (text != nullptr && text->IsMultiLine())) {
            event.Skip();
            return;
        }
        const int command = DefaultCommand();
        if (RefusedWhileCommandRuns(command)) return;
        m_dialog.CommandByUser(command);
        EndIfEnded();
        return;
    }
    event.Skip();
}

bool ModalWindow::RefusedWhileCommandRuns(int command) const {
    // OK and Cancel end the dialog; any other command is the model's to refuse
    // (Execute has its lock).
    if ((command != toolkit::IDOK && command != toolkit::IDCANCEL) || !CommandRunning()) return false;
    wxBell();
    return true;
}

int ModalWindow::DefaultCommand() const {
    for (const auto& control : m_dialog.Controls()) {
        if (control->Kind() == res::ControlKind::DefaultPushButton && control->IsEnabled() && control->IsVisible()) {
            return control->Id();
        }
    }
    return toolkit::IDOK;
}

}  // namespace gui
