#pragma once
// One control of a dialog bound to its model both ways: the model's
// listener brings the system's control up to date (Sync), and what the
// operator does on the control reaches the model through its "ByUser"
// operations (the On... calls, made by the dialog procedure).
#include <functional>
#include <string>
#include <vector>

#include "toolkit/controls.h"
#include "win32/windows_api.h"

namespace win32 {

class ControlBinding {
public:
    // The window of another control of the same dialog (an up-down's buddy).
    using Lookup = std::function<HWND(const toolkit::Control* model)>;

    ControlBinding(toolkit::Control& model, HWND handle, Lookup lookup);
    ~ControlBinding();
    ControlBinding(const ControlBinding&) = delete;
    ControlBinding& operator=(const ControlBinding&) = delete;

    toolkit::Control& Model() const { return m_model; }
    HWND Handle() const { return m_handle; }

    // Model to control: run once when every control of the dialog is bound
    // (an up-down needs its buddy's window), then whenever the model changes.
    void Sync();
    // The model is no longer shown (the dialog's window is going).
    void Detach();

    // A notification of the control (WM_COMMAND): true when it was the
    // operator's action and reached the model.
    bool OnNotification(int code);
    // The operator pressed an arrow of the up-down (UDN_DELTAPOS) `delta`
    // times; the control itself is left as it was.
    void OnUpDownDelta(int delta);

private:
    void SyncState();
    void SyncList(const toolkit::ComboBox& list);
    void SyncEdit(const toolkit::Edit& edit);
    void SyncLog(const toolkit::LogPane& log);
    void SyncUpDown(const toolkit::UpDown& upDown);
    void SyncStatic(const toolkit::Static& label);
    void OnListChosen();
    void OnTextTyped();
    std::wstring WindowText() const;

    toolkit::Control& m_model;
    HWND m_handle;
    Lookup m_lookup;
    bool m_syncing = false;
    std::vector<std::string> m_entries;  // a list's entries as the control has them
    std::string m_text;                  // a text as the control has it
    bool m_fitted = false;               // a label's box fitted to its text
    int m_limit = -1;                    // an edit's limit as the control has it
    int m_lower = 0;                     // an up-down's range as the control has it
    int m_upper = -1;
};

}  // namespace win32
