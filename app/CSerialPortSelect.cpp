/*
 * Fills the port list from COM1 upward and turns the chosen row into a port number when OK closes
 * the dialog.
 */
#include "app/CSerialPortSelect.h"

#include <cstdio>

#include "res/lists.h"

bool CSerialPortSelect::OnInitDialog() {
    if (m_portCombo == nullptr) return true;
    for (int n = 1; n <= res::kPortCount; ++n) {
        char name[10];
        std::snprintf(name, sizeof name, "COM%d", n);
        m_portCombo->AddString(name);
    }
    m_portCombo->SetCurSel(0);
    return true;
}

void CSerialPortSelect::OnOK() {
    // Rows count from 0 and ports from 1, so row 2 gives 3 for COM3.
    m_selectedPort = m_portCombo != nullptr ? m_portCombo->GetCurSel() + 1 : 0;
    EndDialog(toolkit::IDOK);
}
