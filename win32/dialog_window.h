#pragma once
// A dialog model shown in a real dialog of the system, created from its
// template in memory: the controls are bound to their models (one
// ControlBinding each), the child dialogs (the main window's pages) become
// child dialogs of their own, and the commands of the controls and the
// dialog manager (Enter, Escape, the close box) reach the model. A modal
// dialog ends when its model has ended.
//
// While a command runs and lets the window process its messages (the flash
// write between its steps), the dialog refuses to end: OK, Cancel, Escape
// and the close box only sound the bell, so that the command's page and the
// main window's model stay alive until the command has returned.
#include <functional>
#include <memory>
#include <vector>

#include "toolkit/dialog.h"
#include "win32/control_binding.h"
#include "win32/windows_api.h"

namespace win32 {

class DialogWindow {
public:
    // Sees each message first; true: handled, with `result` as the dialog
    // procedure's answer (DWLP_MSGRESULT for a notification).
    using MessageFilter = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result)>;
    // Runs once the window and its controls exist, before it shows.
    using InitHook = std::function<void(DialogWindow& window)>;

    // `commandRunning` tells whether a command is on the stack, processing messages.
    DialogWindow(toolkit::Dialog& dialog, std::function<bool()> commandRunning);
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // Runs the dialog modally, owned by `owner` (nullptr: no owner), and
    // returns the model's result once both have ended.
    int RunModal(HWND owner, InitHook hook);

    toolkit::Dialog& Model() const { return m_dialog; }
    HWND Handle() const { return m_handle; }
    // The window of `dialog` among this one and its pages, or nullptr.
    const DialogWindow* Find(const toolkit::Dialog* dialog) const;
    bool CommandRunning() const { return m_commandRunning && m_commandRunning(); }
    void AddMessageFilter(MessageFilter filter) { m_filters.push_back(std::move(filter)); }

private:
    // A page: a child dialog of `parent`, placed and shown as its model says.
    bool CreatePage(HWND parent, std::function<void()> afterUserAction);
    void PlacePage();

    static INT_PTR CALLBACK Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);
    BOOL OnInitDialog(HWND handle);
    // The command Enter gives: the first default push button that can be
    // pressed, else OK.
    int DefaultCommand() const;
    void BindControls();
    void CreatePages();
    void OnCommand(int id, int code, HWND control);
    bool OnNotify(const NMHDR& header);
    void OnDestroy();
    void AfterUserAction();
    void EndIfEnded();
    ControlBinding* BindingOf(HWND control) const;
    HWND HandleOf(const toolkit::Control* model) const;

    toolkit::Dialog& m_dialog;
    std::function<bool()> m_commandRunning;
    HWND m_handle = nullptr;
    bool m_modal = false;
    // A page hands the operator's actions on to the modal window it lies in.
    std::function<void()> m_afterUserAction;
    InitHook m_hook;
    std::vector<MessageFilter> m_filters;
    std::vector<std::unique_ptr<ControlBinding>> m_bindings;
    std::vector<std::unique_ptr<DialogWindow>> m_pages;
};

}  // namespace win32
