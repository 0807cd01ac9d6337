#pragma once
#include "pages/command_page.h"
#include "pages/page_setup.h"
#include "res/lists.h"

// The register access ("IR0"). Its command comes with the block or settings work that
// follows; for now the page shows its controls with their start values.
class CIR0Dialog : public CPendingPage {
public:
    CIR0Dialog() : CPendingPage(146) {}

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override {
        dx.Bind(1000, m_target);
        dx.Bind(1040, m_device);
        dx.Bind(1051, m_dataSize);
        dx.Bind(1042, m_i2cSubAddress);
        dx.Bind(1043, m_i2cWriteData);
        dx.Bind(1044, m_i2cReadLength);
        dx.Bind(1045, m_cpuAddress);
        dx.Bind(1046, m_cpuWriteData);
        dx.Bind(1047, m_cpuReadLength);
        dx.Bind(1027, m_receiveFile);
    }
    bool OnInitDialog() override {
        FillList(m_target, res::kTargetKindEntries);
        FillList(m_device, res::kI2cDeviceEntries);
        FillList(m_dataSize, res::kDataSizeEntries);
        return true;
    }

private:
    toolkit::ComboBox* m_target = nullptr;
    toolkit::ComboBox* m_device = nullptr;
    toolkit::ComboBox* m_dataSize = nullptr;
    toolkit::Edit* m_i2cSubAddress = nullptr;
    toolkit::Edit* m_i2cWriteData = nullptr;
    toolkit::Edit* m_i2cReadLength = nullptr;
    toolkit::Edit* m_cpuAddress = nullptr;
    toolkit::Edit* m_cpuWriteData = nullptr;
    toolkit::Edit* m_cpuReadLength = nullptr;
    toolkit::Edit* m_receiveFile = nullptr;
};
