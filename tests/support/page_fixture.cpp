/*
 * Splits a log pane's text into lines, and hosts the command pages in a dialog made from the main
 * window's template. OnInitDialog needs the controls bound by DoDataExchange, fills the lists and
 * then creates the pages. A test picks the ID, Set or Req and a page, and Execute runs the page
 * that is visible.
 */
#include "support/page_fixture.h"

#include <gtest/gtest.h>

#include "pages/page_factory.h"
#include "res/control_ids.h"
#include "res/lists.h"

std::vector<std::string> LogPaneLines(const toolkit::LogPane& log) {
    std::vector<std::string> lines;
    const std::string text = log.Text();
    size_t start = 0;
    // Start may equal the size, so a closing CR LF leaves a last empty line: "a\r\n" gives "a" and
    // "". Empty text gives one empty line, which is dropped below.
    while (start <= text.size()) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    return lines;
}

// ---------------------------------------------------------------- host

PageHost::PageHost(SerialLink& link) : toolkit::Dialog(res::main_window::kTemplate), m_link(link) {}

PageHost::~PageHost() = default;

void PageHost::DoDataExchange(toolkit::DataExchange& dx) {
    dx.Bind(res::main_window::kIdList, m_idCombo);
    dx.Bind(res::main_window::kSetReqList, m_setReqCombo);
    dx.Bind(res::main_window::kLogPane, m_log);
}

bool PageHost::OnInitDialog() {
    FillList(m_idCombo, res::kIdEntries);
    m_idCombo->SetCurSel(m_idCombo->FindExact("1"));  // where the main window starts
    FillList(m_setReqCombo, res::kSetReqEntries);
    m_log->SetReadOnly(true);
    CreatePages();
    return true;
}

void PageHost::CreatePages() {
    for (int i = 0; i < res::kCommandCount; ++i) {
        std::unique_ptr<CCommandPage>& page = m_pages[static_cast<size_t>(i)];
        page = CreatePage(i);
        // The link is attached first, so the page has it by the time Create runs.
        page->AttachLink(&m_link);
        EXPECT_TRUE(page->Create(this)) << "page " << i;
    }
}

void PageHost::ShowPage(int index) {
    // An index outside the range, such as -1, hides every page.
    for (int i = 0; i < res::kCommandCount; ++i) Page(i).ShowWindow(i == index);
}

int PageHost::VisiblePage() const {
    for (int i = 0; i < res::kCommandCount; ++i) {
        if (Page(i).IsVisible()) return i;
    }
    return -1;
}

void PageHost::Execute() {
    const int index = VisiblePage();
    if (index < 0) return;
    // Reset first, so an outcome of an earlier run is not taken for this one's.
    Page(index).ResetOutcome();
    Page(index).Execute();
}

// ---------------------------------------------------------------- fixture

PageOnLink::PageOnLink() { EXPECT_TRUE(window.Create(nullptr)); }

void PageOnLink::SelectId(const std::string& id) {
    window.m_idCombo->SetCurSel(window.m_idCombo->FindExact(id));
}

// The positions follow the order of res::kSetReqEntries.
void PageOnLink::SelectReq(bool req) { window.m_setReqCombo->SetCurSel(req ? 1 : 0); }
