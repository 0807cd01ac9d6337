#include "gui/wx_frontend.h"

#include <algorithm>
#include <string>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>  // declares the base of the generic box
#include <wx/utils.h>
#include <wx/generic/msgdlgg.h>

#include "gui/gtk_tweaks.h"
#include "gui/modal_window.h"
#include "gui/text.h"
#include "platform/debug_output.h"

namespace gui {
namespace {

// The pickers offer one file type that matches every file.
constexpr std::string_view kAllFilesWildcard = "All Files(*.*)|*.*";

// How long a pump waits at most for the window to draw a frame.
constexpr std::chrono::milliseconds kFrameLimit{100};

}  // namespace

int WxFrontend::RunModal(toolkit::Dialog& dialog) {
    if (RefuseWhilePumping()) {
        dialog.EndDialog(toolkit::IDCANCEL);
        return toolkit::IDCANCEL;
    }
    ModalWindow window(dialog, OwnerWindow(nullptr), [this] { return Pumping(); });
    if (m_hook) m_hook(window);
    m_running.push_back(&window);
    const int result = window.Run();
    m_running.pop_back();
    return result;
}

wxWindow* WxFrontend::OwnerWindow(const toolkit::Dialog* owner) const {
    if (owner != nullptr) {
        for (auto it = m_running.rbegin(); it != m_running.rend(); ++it) {
            if ((*it)->View().Find(owner) != nullptr) return *it;
        }
    }
    return m_running.empty() ? nullptr : m_running.back();
}

int WxFrontend::MessageBox(const toolkit::Dialog* owner, std::string_view text, std::string_view caption,
                           unsigned type) {
    // The generic box: GTK's own shows no icon when no window manager runs.
    const long icon = (type & toolkit::MB_ICONERROR) != 0 ? wxICON_ERROR : wxICON_NONE;
    wxGenericMessageDialog box(OwnerWindow(owner), FromUtf8(text), FromUtf8(caption), wxOK | icon);
    box.ShowModal();
    return toolkit::IDOK;
}

int WxFrontend::BrowseForFile(toolkit::FileDialogKind kind, std::string& path) {
    if (RefuseWhilePumping()) return toolkit::IDCANCEL;
    // No title, no start folder, no file name: the system's defaults. The
    // open picker does not insist that the file exists; the save picker asks
    // before it takes an existing one.
    const long style =
        kind == toolkit::FileDialogKind::Save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : long{wxFD_OPEN};
    wxFileDialog picker(OwnerWindow(nullptr), wxString(), wxString(), wxString(), FromUtf8(kAllFilesWildcard), style);
    if (picker.ShowModal() != wxID_OK) return toolkit::IDCANCEL;
    path = ToUtf8(picker.GetPath());
    return toolkit::IDOK;
}

void WxFrontend::PumpMessages() {
    // wxYield, not wxSafeYield or YieldFor: the operator's input must come
    // through as on the original platform, a second Execute click included
    // (the execute lock refuses that one).
    ++m_pumpDepth;
    wxYield();
    // GTK draws (and scrolls the log pane to its end) on its frame clock, a
    // moment after a change. A pump that came and went before that frame
    // would leave the window a step behind for as long as the command then
    // waits or sends a piece, so the pump lasts until the window has drawn.
    for (ModalWindow* window : m_running) DrawFrameNow(*window, [] { wxYield(); }, kFrameLimit);
    --m_pumpDepth;
    NoteEventRound();
}

void WxFrontend::KeepAlive() {
    ++m_pumpDepth;  // what is refused during a pump is refused here too
    wxYield();
    --m_pumpDepth;
    NoteEventRound();
}

void WxFrontend::NoteEventRound() {
    const auto now = std::chrono::steady_clock::now();
    if (!m_plainTitle.empty()) {
        m_longestGap = std::max(m_longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastRound));
    }
    m_lastRound = now;
}

void WxFrontend::ShowProgress(const toolkit::TransferProgress* progress) {
    if (m_running.empty()) return;
    if (progress == nullptr) {
        if (m_plainTitle.empty()) return;
        RestoreTitle();
        platform::DebugOutput("Transfer ended: longest time between two rounds of events " +
                              std::to_string(m_longestGap.count()) + " ms.");
        return;
    }
    if (m_plainTitle.empty()) {
        m_lastRound = std::chrono::steady_clock::now();
        m_longestGap = std::chrono::milliseconds{0};
    }
    ShowInTitle(toolkit::DescribeProgress(*progress));
}

void WxFrontend::ShowStep(std::string_view text) {
    if (m_running.empty()) return;
    if (text.empty()) {
        RestoreTitle();
    } else {
        ShowInTitle(std::string(text));
    }
}

void WxFrontend::ShowInTitle(const std::string& text) {
    wxWindow& window = *m_running.front();
    if (m_plainTitle.empty()) m_plainTitle = window.GetLabel();
    window.SetLabel(m_plainTitle + FromUtf8(" - " + text));
}

void WxFrontend::RestoreTitle() {
    if (m_plainTitle.empty()) return;
    m_running.front()->SetLabel(m_plainTitle);
    m_plainTitle.clear();
}

bool WxFrontend::RefuseWhilePumping() const {
    // A window of its own inside the pump would hold the command at that
    // step for as long as it stays open: between a piece's command line and
    // its payload, long enough for the unit to give the piece up.
    if (!Pumping()) return false;
    wxBell();
    return true;
}

}  // namespace gui
