/*
 * Runs the window of one unit: fills its lists, builds a page for each command and shows the one
 * that matches the selected row. Execute passes through RunExclusive, which holds the session's
 * execute lock, to ExecutePage, which installs a CommandActivity and runs the page; a snapshot
 * takes the same two steps through UnitPages. DoDataExchange must have bound the lists and the log
 * pane before OnInitDialog runs, since it uses them without a null test.
 */
#include "app/CMainDlg.h"

#include "app/CAboutDlg.h"
#include "app/command_activity.h"
#include "app/unit_session.h"
#include "res/control_ids.h"
#include "res/lists.h"
#include "res/texts.h"

namespace {
constexpr int kIdDefault = 1;  // "1"
}

CMainDlg::CMainDlg(UnitSession& session) : toolkit::Dialog(res::main_window::kTemplate), m_session(session) {}

CMainDlg::~CMainDlg() = default;

void CMainDlg::DoDataExchange(toolkit::DataExchange& dx) {
    dx.Bind(res::main_window::kPageFrame, m_frame);
    dx.Bind(res::main_window::kIdList, m_idCombo);
    dx.Bind(res::main_window::kCommandList, m_commandCombo);
    dx.Bind(res::main_window::kSetReqList, m_setReqCombo);
    dx.Bind(res::main_window::kLogPane, m_log);
}

bool CMainDlg::OnInitDialog() {
    for (std::string_view id : res::kIdEntries) m_idCombo->AddString(id);
    m_idCombo->SetCurSel(kIdDefault);
    // The rows go in by the order of res::kCommands, so a row's number is also the index of its
    // page in m_pages.
    for (const res::Command& command : res::kCommands) m_commandCombo->AddString(command.label);
    m_commandCombo->SetCurSel(kStartCommand);
    m_commandCombo->OnSelChange([this] { OnCommandSelChange(); });
    for (std::string_view mode : res::kSetReqEntries) m_setReqCombo->AddString(mode);
    m_setReqCombo->SetCurSel(0);
    m_log->SetReadOnly(true);
    m_log->SetLimitText(kLogLimit);
    if (auto* execute = Item<toolkit::Button>(res::main_window::kExecuteButton)) {
        execute->OnClicked([this] { OnExecute(); });
    }
    if (auto* clear = Item<toolkit::Button>(res::main_window::kClearButton)) {
        clear->OnClicked([this] { OnClear(); });
    }
    // PlacePages dereferences the pages, so they must be made first.
    CreatePages();
    PlacePages();
    return true;
}

void CMainDlg::CreatePages() {
    for (int i = 0; i < res::kCommandCount; ++i) {
        std::unique_ptr<CCommandPage>& page = m_pages[static_cast<size_t>(i)];
        page = CreatePage(i);
        page->AttachLink(&m_session);
        page->Create(this);
    }
}

void CMainDlg::PlacePages() {
    // Every page lies exactly over the frame; only the start page is shown.
    const res::Rect frame = m_frame != nullptr ? m_frame->Template().rect : res::Rect{};
    for (int i = 0; i < res::kCommandCount; ++i) {
        Page(i).MoveWindow(frame);
        Page(i).ShowWindow(i == kStartCommand);
    }
}

void CMainDlg::OnCommandSelChange() {
    const int index = m_commandCombo->GetCurSel();
    // An index that matches no page hides them all, and VisiblePage then returns -1.
    for (int i = 0; i < res::kCommandCount; ++i) Page(i).ShowWindow(i == index);
}

void CMainDlg::OnExecute() {
    // The result is dropped: a click while a command runs does nothing.
    RunExclusive([this] { ExecutePage(m_commandCombo->GetCurSel()); });
}

// Runs `work` on the calling thread before it returns. A call from inside `work` gets false, so
// `work` has to use ExecutePage directly and not OnExecute.
bool CMainDlg::RunExclusive(const std::function<void()>& work) {
    if (!m_session.m_executeLock.TryEnter()) return false;  // a command is running
    work();
    m_session.m_executeLock.Leave();
    return true;
}

void CMainDlg::ExecutePage(int index) {
    if (index < 0 || index >= res::kCommandCount) return;
    CommandActivity activity;
    // Declared after `activity`, so it is destroyed first and the session gets its previous
    // activity back while `activity` still exists.
    ScopedActivity during(m_session, &activity);
    Page(index).ResetOutcome();
    Page(index).Execute();
}

void CMainDlg::OnClear() { m_log->Clear(); }

void CMainDlg::OnSysCommand(unsigned id) {
    // Windows uses the low four bits of a system command itself, so they are masked off: 0x13
    // becomes 0x10 and opens the About box.
    if ((id & 0xFFF0u) == kAboutCommand) {
        CAboutDlg about;
        about.DoModal();
    }
}

std::string_view CMainDlg::AboutMenuText() const { return res::LoadString(res::main_window::kAboutMenuText); }

std::string_view CMainDlg::SnapshotMenuText() const { return res::kSnapshotMenuText; }

std::string CMainDlg::SelectedIdText() const { return m_idCombo->SelectedText(); }

int CMainDlg::SetReqIndex() const { return m_setReqCombo->GetCurSel(); }

void CMainDlg::SelectSetReq(int index) { m_setReqCombo->SetCurSel(index); }

void CMainDlg::AppendLog(std::string_view text) {
    m_log->AppendLog(text);
    if (m_logTap != nullptr) m_logTap->AppendLog(text);
}

int CMainDlg::VisiblePage() const {
    for (int i = 0; i < res::kCommandCount; ++i) {
        if (Page(i).IsVisible()) return i;
    }
    return -1;
}
