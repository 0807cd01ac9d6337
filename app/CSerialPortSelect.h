#pragma once
// The port choice: COM1 to COM16, the first selected.
#include "res/control_ids.h"
#include "toolkit/dialog.h"

class CSerialPortSelect : public toolkit::Dialog {
public:
    CSerialPortSelect() : toolkit::Dialog(res::port_select::kTemplate) {}
    void OnOK() override;

    toolkit::ComboBox* m_portCombo = nullptr;
    int m_selectedPort = 0;  // 1 for COM1; set by OK only

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override { dx.Bind(res::port_select::kPortList, m_portCombo); }
    bool OnInitDialog() override;
};
