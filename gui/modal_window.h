#pragma once
// A dialog model run modally in a real top-level window: caption, client
// size and place from the template, the widgets of its controls and its
// child dialogs, and the keys and the close box of a dialog. It ends when
// the model has ended.
#include <memory>

#include <wx/dialog.h>

#include "gui/dialog_view.h"
#include "toolkit/dialog.h"

namespace gui {

class ModalWindow : public wxDialog {
public:
    ModalWindow(toolkit::Dialog& dialog, wxWindow* parent);
    ~ModalWindow() override;

    // Shows the window and returns the model's result once it has ended.
    int Run();

    toolkit::Dialog& Model() const { return m_dialog; }
    const DialogView& View() const { return *m_view; }

private:
    void EndIfEnded();
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    // The command Enter gives: the first default push button that can be
    // pressed, else OK.
    int DefaultCommand() const;

    toolkit::Dialog& m_dialog;
    std::unique_ptr<DialogView> m_view;
};

}  // namespace gui
