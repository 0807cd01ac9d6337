#include "support/window_fixture.h"

#include <gtest/gtest.h>

WindowOnLink::WindowOnLink() { EXPECT_TRUE(window.Create(nullptr)); }

void WindowOnLink::SelectCommand(int index) {
    window.m_commandCombo->SetCurSel(index);
    window.OnCommandSelChange();
}

void WindowOnLink::SelectId(const std::string& id) { window.m_idCombo->SetCurSel(window.m_idCombo->FindExact(id)); }

void WindowOnLink::SelectReq(bool req) { window.m_setReqCombo->SetCurSel(req ? 1 : 0); }

std::vector<std::string> WindowOnLink::LogLines() const {
    std::vector<std::string> lines;
    const std::string text = window.m_log->Text();
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    return lines;
}
