#include "win32/control_binding.h"

#include <algorithm>

#include "win32/icon.h"
#include "platform/text.h"

namespace win32 {
namespace {

// The widest text limit of an edit (the system's maximum for a multi-line one).
constexpr WPARAM kNoLimit = 0;

bool HasWindowStyle(HWND handle, LONG_PTR style) { return (GetWindowLongPtrW(handle, GWL_STYLE) & style) != 0; }

// The size `text` needs in the control's font.
SIZE TextExtent(HWND control, const std::wstring& text) {
    SIZE extent{0, 0};
    HDC dc = GetDC(control);
    const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    if (previous != nullptr) SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return extent;
}

// A label keeps the template's box unless the font in use needs a few
// pixels more for its text (another face stands in for the template's on
// this system): a label is there to be read, and the boxes leave room
// around them. It only ever grows, to the right and downwards.
void FitLabel(HWND label, const std::wstring& text) {
    RECT box;
    GetWindowRect(label, &box);
    MapWindowPoints(HWND_DESKTOP, GetParent(label), reinterpret_cast<POINT*>(&box), 2);
    const SIZE needed = TextExtent(label, text);
    const LONG width = std::max(box.right - box.left, needed.cx);
    const LONG height = std::max(box.bottom - box.top, needed.cy);
    if (width == box.right - box.left && height == box.bottom - box.top) return;
    SetWindowPos(label, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

ControlBinding::ControlBinding(toolkit::Control& model, HWND handle, Lookup lookup)
    : m_model(model), m_handle(handle), m_lookup(std::move(lookup)) {
    if (m_model.Kind() == res::ControlKind::Icon) {
        SendMessageW(m_handle, STM_SETICON, reinterpret_cast<WPARAM>(ProgramIcon(IconSize::Large)), 0);
    }
    m_model.SetListener([this] { Sync(); });
}

ControlBinding::~ControlBinding() { Detach(); }

void ControlBinding::Detach() {
    m_model.SetListener({});
    m_handle = nullptr;
}

std::wstring ControlBinding::WindowText() const {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(m_handle)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(m_handle, text.data(), static_cast<int>(text.size()))));
    return text;
}

// ---------------------------------------------------------------- model to control

void ControlBinding::Sync() {
    if (m_handle == nullptr) return;
    // The control's own notifications while it is changed here are not the operator's.
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    SyncState();
    if (const auto* list = dynamic_cast<const toolkit::ComboBox*>(&m_model)) SyncList(*list);
    if (const auto* edit = dynamic_cast<const toolkit::Edit*>(&m_model)) SyncEdit(*edit);
    if (const auto* log = dynamic_cast<const toolkit::LogPane*>(&m_model)) SyncLog(*log);
    if (const auto* upDown = dynamic_cast<const toolkit::UpDown*>(&m_model)) SyncUpDown(*upDown);
    if (const auto* label = dynamic_cast<const toolkit::Static*>(&m_model);
        label != nullptr && m_model.Kind() == res::ControlKind::Static) {
        SyncStatic(*label);
    }
    m_syncing = wasSyncing;
}

void ControlBinding::SyncState() {
    if ((IsWindowEnabled(m_handle) != FALSE) != m_model.IsEnabled()) EnableWindow(m_handle, m_model.IsEnabled());
    // The control's own flag: IsWindowVisible also asks its parents (a hidden page).
    if (HasWindowStyle(m_handle, WS_VISIBLE) != m_model.IsVisible()) {
        ShowWindow(m_handle, m_model.IsVisible() ? SW_SHOWNA : SW_HIDE);
    }
}

void ControlBinding::SyncList(const toolkit::ComboBox& list) {
    if (m_entries != list.Entries()) {
        m_entries = list.Entries();
        SendMessageW(m_handle, CB_RESETCONTENT, 0, 0);
        for (const std::string& entry : m_entries) {
            SendMessageW(m_handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::Utf8ToWide(entry).c_str()));
        }
    }
    const auto selection = static_cast<int>(SendMessageW(m_handle, CB_GETCURSEL, 0, 0));
    if (selection != list.GetCurSel()) SendMessageW(m_handle, CB_SETCURSEL, static_cast<WPARAM>(list.GetCurSel()), 0);
}

void ControlBinding::SyncEdit(const toolkit::Edit& edit) {
    // The limit holds the operator's typing only; a longer text that the
    // program writes stands whole, as the system's edit does anyway.
    if (m_limit != edit.LimitText()) {
        m_limit = edit.LimitText();
        SendMessageW(m_handle, EM_SETLIMITTEXT, static_cast<WPARAM>(m_limit), 0);
    }
    // Only a real change is written: rewriting the same text would move the
    // caret under the operator's fingers.
    if (platform::WideToUtf8(WindowText()) != edit.GetWindowText()) {
        SetWindowTextW(m_handle, platform::Utf8ToWide(edit.GetWindowText()).c_str());
        const int end = GetWindowTextLengthW(m_handle);
        SendMessageW(m_handle, EM_SETSEL, static_cast<WPARAM>(end), end);  // the caret after an arrow step
    }
    m_text = edit.GetWindowText();
}

void ControlBinding::SyncLog(const toolkit::LogPane& log) {
    if (HasWindowStyle(m_handle, ES_READONLY) != log.IsReadOnly()) {
        SendMessageW(m_handle, EM_SETREADONLY, log.IsReadOnly() ? TRUE : FALSE, 0);
    }
    if (m_limit != 0) {
        // The model keeps the pane within its limit; the control takes whatever it is given.
        m_limit = 0;
        SendMessageW(m_handle, EM_SETLIMITTEXT, kNoLimit, 0);
    }
    const std::string now = log.Text();
    if (now == m_text) return;
    // Appending is the common case and cheap; anything else (a trimmed
    // start, Clear) replaces the whole text.
    const bool appended = now.size() > m_text.size() && now.compare(0, m_text.size(), m_text) == 0;
    const int end = GetWindowTextLengthW(m_handle);
    if (appended) {
        SendMessageW(m_handle, EM_SETSEL, static_cast<WPARAM>(end), end);
        const std::wstring added = platform::Utf8ToWide(std::string_view(now).substr(m_text.size()));
        SendMessageW(m_handle, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    } else {
        SetWindowTextW(m_handle, platform::Utf8ToWide(now).c_str());
        const int newEnd = GetWindowTextLengthW(m_handle);
        SendMessageW(m_handle, EM_SETSEL, static_cast<WPARAM>(newEnd), newEnd);
    }
    m_text = now;
    SendMessageW(m_handle, EM_SCROLLCARET, 0, 0);  // the pane shows the new end
}

void ControlBinding::SyncUpDown(const toolkit::UpDown& upDown) {
    // Buddy and range only. The position lives in the model, which writes
    // the buddy's text itself; the control never moves on its own (its
    // arrows are refused in OnUpDownDelta), so it is not told the position.
    const HWND buddy = m_lookup(upDown.GetBuddy());
    if (buddy != reinterpret_cast<HWND>(SendMessageW(m_handle, UDM_GETBUDDY, 0, 0))) {
        SendMessageW(m_handle, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
    }
    if (m_lower != upDown.Lower() || m_upper != upDown.Upper()) {
        m_lower = upDown.Lower();
        m_upper = upDown.Upper();
        SendMessageW(m_handle, UDM_SETRANGE32, static_cast<WPARAM>(m_lower), m_upper);
    }
}

void ControlBinding::SyncStatic(const toolkit::Static& label) {
    if (label.Text() == m_text && m_fitted) return;
    m_text = label.Text();
    const std::wstring text = platform::Utf8ToWide(m_text);
    SetWindowTextW(m_handle, text.c_str());
    FitLabel(m_handle, text);
    m_fitted = true;
}

// ---------------------------------------------------------------- control to model

bool ControlBinding::OnNotification(int code) {
    if (m_syncing || m_handle == nullptr) return false;
    if (m_model.Kind() == res::ControlKind::DropDownList && code == CBN_SELCHANGE) {
        OnListChosen();
        return true;
    }
    if (m_model.Kind() == res::ControlKind::Edit && code == EN_CHANGE) {
        OnTextTyped();
        return true;
    }
    return false;
}

void ControlBinding::OnListChosen() {
    auto& list = dynamic_cast<toolkit::ComboBox&>(m_model);
    const auto chosen = static_cast<int>(SendMessageW(m_handle, CB_GETCURSEL, 0, 0));
    if (!list.SelectByUser(chosen)) Sync();  // refused: the control shows the model again
}

void ControlBinding::OnTextTyped() {
    auto& edit = dynamic_cast<toolkit::Edit&>(m_model);
    // Refused (a pasted non-digit): back to the model's text.
    if (!edit.TypeByUser(platform::WideToUtf8(WindowText()))) Sync();
}

void ControlBinding::OnUpDownDelta(int delta) {
    auto& upDown = dynamic_cast<toolkit::UpDown&>(m_model);
    // The control counts towards its upper end; with a reversed range that
    // is downwards for the model, whose steps count up.
    const int steps = upDown.Upper() < upDown.Lower() ? -delta : delta;
    upDown.StepByUser(steps);
}

}  // namespace win32
