/*
 * Works the main window's controls for tests and reads its log back as lines.
 */
#include "support/window_fixture.h"

#include <gtest/gtest.h>

#include "support/page_fixture.h"

WindowOnLink::WindowOnLink() { EXPECT_TRUE(window.Create(nullptr)); }

void WindowOnLink::SelectCommand(int index) {
    window.m_commandCombo->SetCurSel(index);
    // Setting the selection from the program raises no change notice, so the handler is called
    // here.
    window.OnCommandSelChange();
}

void WindowOnLink::SelectId(const std::string& id) { window.m_idCombo->SetCurSel(window.m_idCombo->FindExact(id)); }

void WindowOnLink::SelectReq(bool req) { window.m_setReqCombo->SetCurSel(req ? 1 : 0); }

std::vector<std::string> WindowOnLink::LogLines() const { return LogPaneLines(*window.m_log); }
