#pragma once
// The port choice: COM1 to COM16, the first selected.
#include "toolkit/dialog.h"

class CSerialPortSelect : public toolkit::Dialog {
public:
    CSerialPortSelect() : toolkit::Dialog(129) {}
    void OnOK() override;

    toolkit::ComboBox* m_portCombo = nullptr;
    int m_selectedPort = 0;  // 1 for COM1; set by OK only

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override { dx.Bind(1000, m_portCombo); }
    bool OnInitDialog() override;
};
