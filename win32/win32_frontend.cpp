#include "win32/win32_frontend.h"

#include "res/texts.h"
#include "platform/text.h"

namespace win32 {
namespace {

// Room for the chosen path: more than MAX_PATH, for long paths.
constexpr size_t kPathCapacity = 32768;

// The pickers' one file type, as the system's list of pairs wants it:
// description, pattern, and an empty entry to close the list.
std::wstring FileTypeList() {
    std::wstring list = platform::Utf8ToWide(res::kAllFilesDescription);
    list.push_back(L'\0');
    list += platform::Utf8ToWide(res::kAllFilesPattern);
    list.push_back(L'\0');
    list.push_back(L'\0');
    return list;
}

std::wstring WindowTitle(HWND window) {
    std::wstring title(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
    return title;
}

}  // namespace

int Win32Frontend::RunModal(toolkit::Dialog& dialog) {
    if (RefuseWhilePumping()) {
        dialog.EndDialog(toolkit::IDCANCEL);
        return toolkit::IDCANCEL;
    }
    DialogWindow window(dialog, [this] { return Pumping(); });
    const HWND owner = OwnerWindow(nullptr);
    m_running.push_back(&window);
    const int result = window.RunModal(owner, [this](DialogWindow& shown) {
        if (m_hook) m_hook(shown);
    });
    m_running.pop_back();
    return result;
}

HWND Win32Frontend::OwnerWindow(const toolkit::Dialog* owner) const {
    if (owner != nullptr) {
        for (auto it = m_running.rbegin(); it != m_running.rend(); ++it) {
            if ((*it)->Find(owner) != nullptr) return (*it)->Handle();
        }
    }
    return m_running.empty() ? nullptr : m_running.back()->Handle();
}

int Win32Frontend::MessageBox(const toolkit::Dialog* owner, std::string_view text, std::string_view caption,
                              unsigned type) {
    // The toolkit's box types are the system's (checked where the headers come in).
    MessageBoxW(OwnerWindow(owner), platform::Utf8ToWide(text).c_str(), platform::Utf8ToWide(caption).c_str(), type);
    return toolkit::IDOK;
}

int Win32Frontend::BrowseForFile(toolkit::FileDialogKind kind, std::string& path) {
    if (RefuseWhilePumping()) return toolkit::IDCANCEL;
    // No title, no start folder, no file name, no default extension: the
    // system's defaults. The read-only box is hidden (the open dialog's
    // preset is never read); the save dialog asks before it takes an
    // existing file; neither insists that the file exists.
    std::wstring chosen(kPathCapacity, L'\0');
    const std::wstring types = FileTypeList();
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = m_running.empty() ? nullptr : m_running.front()->Handle();
    request.lpstrFilter = types.c_str();
    request.lpstrFile = chosen.data();
    request.nMaxFile = static_cast<DWORD>(chosen.size());
    const bool open = kind == toolkit::FileDialogKind::Open;
    request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | (open ? OFN_READONLY : OFN_OVERWRITEPROMPT);
    const BOOL accepted = open ? GetOpenFileNameW(&request) : GetSaveFileNameW(&request);
    if (accepted == FALSE) return toolkit::IDCANCEL;
    path = platform::WideToUtf8(chosen.c_str());
    return toolkit::IDOK;
}

void Win32Frontend::PumpMessages() {
    // Every message that waits, dispatched as it is: the operator's input
    // comes through, a second Execute click included (the execute lock
    // refuses that one), and the log pane draws what was added.
    ++m_pumpDepth;
    DispatchWaiting();
    --m_pumpDepth;
}

void Win32Frontend::KeepAlive() {
    // The same round: on this system drawing is a message like any other.
    PumpMessages();
}

void Win32Frontend::DispatchWaiting() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        if (message.message == WM_QUIT) {
            // Not ours to take: the loop that waits for it gets it back.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32Frontend::ShowProgress(const toolkit::TransferProgress* progress) {
    if (m_running.empty() || m_running.front()->Handle() == nullptr) return;
    const HWND window = m_running.front()->Handle();
    if (progress == nullptr) {
        if (m_plainTitle.empty()) return;
        SetWindowTextW(window, m_plainTitle.c_str());
        m_plainTitle.clear();
        return;
    }
    ShowInTitle(toolkit::DescribeProgress(*progress));
}

void Win32Frontend::ShowStep(std::string_view text) {
    if (text.empty()) {
        ShowProgress(nullptr);
    } else {
        ShowInTitle(std::string(text));
    }
}

void Win32Frontend::ShowInTitle(const std::string& text) {
    if (m_running.empty() || m_running.front()->Handle() == nullptr) return;
    const HWND window = m_running.front()->Handle();
    if (m_plainTitle.empty()) m_plainTitle = WindowTitle(window);
    SetWindowTextW(window, (m_plainTitle + platform::Utf8ToWide(" - " + text)).c_str());
}

bool Win32Frontend::RefuseWhilePumping() const {
    // A window of its own inside the pump would hold the command at that
    // step for as long as it stays open: between a piece's command line and
    // its payload, long enough for the unit to give the piece up.
    if (!Pumping()) return false;
    MessageBeep(0xFFFFFFFFu);
    return true;
}

}  // namespace win32
