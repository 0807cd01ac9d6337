#pragma once
// A dialog model run modally in a real top-level window: caption, client
// size and place from the template, the widgets of its controls and its
// child dialogs, and the keys and the close box of a dialog. It ends when
// the model has ended.
//
// While a command runs and lets the window process its messages (the flash
// write between its steps), the window refuses to close: Escape and the
// close box only ring the bell. The command's page and the main window's
// model stay alive until the command has returned, and the operator keeps
// seeing the transfer's progress.
#include <functional>
#include <memory>

#include <wx/dialog.h>

#include "gui/dialog_view.h"
#include "toolkit/dialog.h"

namespace gui {

class ModalWindow : public wxDialog {
public:
    // `commandRunning` tells whether a command is on the stack, processing
    // messages; none given: never.
    ModalWindow(toolkit::Dialog& dialog, wxWindow* parent, std::function<bool()> commandRunning = {});
    ~ModalWindow() override;

    // Shows the window and returns the model's result once it has ended.
    int Run();

    toolkit::Dialog& Model() const { return m_dialog; }
    const DialogView& View() const { return *m_view; }
    // True while a command runs and the messages reach the window through its pump.
    bool CommandRunning() const { return m_commandRunning && m_commandRunning(); }

private:
    void EndIfEnded();
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    // The command Enter gives: the first default push button that can be
    // pressed, else OK.
    int DefaultCommand() const;
    // True (and the bell rung) when `command` would end the dialog while a
    // command runs.
    bool RefusedWhileCommandRuns(int command) const;

    toolkit::Dialog& m_dialog;
    std::function<bool()> m_commandRunning;
    std::unique_ptr<DialogView> m_view;
};

}  // namespace gui
