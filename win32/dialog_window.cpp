#include "win32/dialog_window.h"

#include <string>

#include "app/window_parts.h"
#include "platform/debug_output.h"
#include "win32/dialog_template.h"
#include "win32/icon.h"

namespace win32 {
namespace {

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// The simple beep: what the window answers to an action it refuses.
void Refuse() { MessageBeep(0xFFFFFFFFu); }

}  // namespace

DialogWindow::DialogWindow(toolkit::Dialog& dialog, std::function<bool()> commandRunning)
    : m_dialog(dialog), m_commandRunning(std::move(commandRunning)) {}

DialogWindow::~DialogWindow() {
    if (m_handle != nullptr && !m_modal) DestroyWindow(m_handle);
    OnDestroy();
}

int DialogWindow::RunModal(HWND owner, InitHook hook) {
    m_modal = true;
    m_hook = std::move(hook);
    m_afterUserAction = [this] { EndIfEnded(); };
    const std::vector<uint16_t> dialogTemplate = BuildDialogTemplate(m_dialog.Template());
    const INT_PTR result =
        DialogBoxIndirectParamW(Instance(), reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()), owner,
                                &DialogWindow::Procedure, reinterpret_cast<LPARAM>(this));
    if (result == -1) {
        platform::DebugOutput("Window: dialog " + std::to_string(m_dialog.TemplateId()) + " could not be created (" +
                              std::to_string(GetLastError()) + ")");
        if (!m_dialog.HasEnded()) m_dialog.EndDialog(toolkit::IDCANCEL);
    }
    return m_dialog.Result();
}

bool DialogWindow::CreatePage(HWND parent, std::function<void()> afterUserAction) {
    m_afterUserAction = std::move(afterUserAction);
    const std::vector<uint16_t> dialogTemplate = BuildDialogTemplate(m_dialog.Template());
    CreateDialogIndirectParamW(Instance(), reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()), parent,
                               &DialogWindow::Procedure, reinterpret_cast<LPARAM>(this));
    if (m_handle == nullptr) {
        platform::DebugOutput("Window: page " + std::to_string(m_dialog.TemplateId()) + " could not be created (" +
                              std::to_string(GetLastError()) + ")");
        return false;
    }
    PlacePage();
    m_dialog.SetListener([this] { PlacePage(); });
    return true;
}

void DialogWindow::PlacePage() {
    // The model's place is in the dialog units of the parent: that is how
    // the parent gives it. Place and size are converted each by itself, as
    // the dialog manager converts a control's, so that a page laid over
    // the frame covers exactly the frame's pixels.
    const res::Rect& place = m_dialog.Placement();
    RECT origin{place.x, place.y, 0, 0};
    RECT size{place.cx, place.cy, 0, 0};
    const HWND parent = GetParent(m_handle);
    MapDialogRect(parent, &origin);
    MapDialogRect(parent, &size);
    SetWindowPos(m_handle, nullptr, origin.left, origin.top, size.left, size.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(m_handle, m_dialog.IsVisible() ? SW_SHOWNA : SW_HIDE);
}

const DialogWindow* DialogWindow::Find(const toolkit::Dialog* dialog) const {
    if (dialog == &m_dialog) return this;
    for (const auto& page : m_pages) {
        if (const DialogWindow* found = page->Find(dialog)) return found;
    }
    return nullptr;
}

// ---------------------------------------------------------------- messages

INT_PTR CALLBACK DialogWindow::Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* window = reinterpret_cast<DialogWindow*>(lParam);
        SetWindowLongPtrW(handle, DWLP_USER, lParam);
        return window->OnInitDialog(handle);
    }
    auto* window = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(handle, DWLP_USER));
    if (window == nullptr) return FALSE;  // the messages before WM_INITDIALOG
    INT_PTR result = 0;
    if (!window->OnMessage(message, wParam, lParam, result)) return FALSE;
    if (message == WM_NOTIFY) SetWindowLongPtrW(handle, DWLP_MSGRESULT, result);
    return TRUE;
}

bool DialogWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    for (const MessageFilter& filter : m_filters) {
        if (filter(message, wParam, lParam, result)) return true;
    }
    switch (message) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return true;
        case WM_NOTIFY: {
            const bool handled = OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
            result = handled ? TRUE : FALSE;
            return handled;
        }
        case WM_DESTROY:
            OnDestroy();
            return false;
        default:
            return false;
    }
}

BOOL DialogWindow::OnInitDialog(HWND handle) {
    m_handle = handle;
    BindControls();
    CreatePages();
    if (m_dialog.Template().kind == res::DialogKind::Popup) {
        SendMessageW(m_handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon(IconSize::Large)));
        SendMessageW(m_handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ProgramIcon(IconSize::Small)));
        SendMessageW(m_handle, DM_SETDEFID, static_cast<WPARAM>(DefaultCommand()), 0);
    }
    if (m_hook) m_hook(*this);
    EndIfEnded();  // a model that ended before its window came
    return TRUE;   // the dialog manager puts the focus on the first control that takes it
}

int DialogWindow::DefaultCommand() const {
    // The dialog manager would take the last default push button of the
    // template, the main window's hidden OK, and Enter would close the
    // window; the operator means the button that shows as the default one.
    for (const auto& control : m_dialog.Controls()) {
        if (control->Kind() == res::ControlKind::DefaultPushButton && control->IsEnabled() && control->IsVisible()) {
            return control->Id();
        }
    }
    return toolkit::IDOK;
}

void DialogWindow::BindControls() {
    // The dialog manager makes the controls in template order, each after
    // the one before, so the windows come in the models' order. Unnumbered
    // statics share one number, so the order is what pairs them.
    std::vector<HWND> windows;
    for (HWND child = GetWindow(m_handle, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        windows.push_back(child);
    }
    const auto& models = m_dialog.Controls();
    if (windows.size() != models.size()) {
        platform::DebugOutput("Window: dialog " + std::to_string(m_dialog.TemplateId()) + " has " +
                              std::to_string(windows.size()) + " controls, its template " +
                              std::to_string(models.size()));
    }
    for (size_t i = 0; i < models.size() && i < windows.size(); ++i) {
        if (LOWORD(GetDlgCtrlID(windows[i])) != static_cast<uint16_t>(models[i]->Id())) {
            platform::DebugOutput("Window: control " + std::to_string(models[i]->Id()) + " out of place");
        }
        m_bindings.push_back(std::make_unique<ControlBinding>(
            *models[i], windows[i], [this](const toolkit::Control* model) { return HandleOf(model); }));
    }
    for (const auto& binding : m_bindings) binding->Sync();
}

void DialogWindow::CreatePages() {
    for (toolkit::Dialog* page : HostedPages(m_dialog)) {
        auto window = std::make_unique<DialogWindow>(*page, m_commandRunning);
        if (window->CreatePage(m_handle, [this] { AfterUserAction(); })) m_pages.push_back(std::move(window));
    }
}

void DialogWindow::OnCommand(int id, int code, HWND control) {
    if (ControlBinding* binding = BindingOf(control); binding != nullptr && binding->OnNotification(code)) {
        AfterUserAction();
        return;
    }
    if (code != BN_CLICKED) return;
    // A button, or the dialog manager's OK and Cancel (Enter, Escape, the close box).
    if ((id == toolkit::IDOK || id == toolkit::IDCANCEL) && CommandRunning()) {
        Refuse();
        return;
    }
    m_dialog.CommandByUser(id);
    AfterUserAction();
}

bool DialogWindow::OnNotify(const NMHDR& header) {
    if (header.code != UDN_DELTAPOS) return false;
    ControlBinding* binding = BindingOf(header.hwndFrom);
    if (binding == nullptr) return false;
    binding->OnUpDownDelta(reinterpret_cast<const NMUPDOWN&>(header).iDelta);
    AfterUserAction();
    return true;  // refuses the control's own change: the model has made it
}

void DialogWindow::OnDestroy() {
    // The models outlive their windows: nothing may call into a window that is gone.
    for (const auto& binding : m_bindings) binding->Detach();
    if (!m_modal) m_dialog.SetListener({});
    m_handle = nullptr;
}

void DialogWindow::AfterUserAction() {
    if (m_afterUserAction) m_afterUserAction();
}

void DialogWindow::EndIfEnded() {
    if (m_modal && m_handle != nullptr && m_dialog.HasEnded()) EndDialog(m_handle, m_dialog.Result());
}

ControlBinding* DialogWindow::BindingOf(HWND control) const {
    if (control == nullptr) return nullptr;
    for (const auto& binding : m_bindings) {
        if (binding->Handle() == control) return binding.get();
    }
    return nullptr;
}

HWND DialogWindow::HandleOf(const toolkit::Control* model) const {
    for (const auto& binding : m_bindings) {
        if (&binding->Model() == model) return binding->Handle();
    }
    return nullptr;
}

}  // namespace win32
