#pragma once
#include "pages/block_page.h"
#include "res/control_ids.h"

// The register access: Set writes a value given in the command line;
// Req reads the given number of bytes into a receive file.
class CIR0Dialog : public CBlockPage {
public:
    static constexpr uint32_t kBufferSize = 8192;
    CIR0Dialog() : CBlockPage(res::register_access::kTemplate) {}
    void Execute() override;
    // A read length (hexadecimal) as the page reads it.
    std::optional<std::string> ReadsOtherwise(int control) override;

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override;
    bool OnInitDialog() override;

private:
    struct Fields {
        const toolkit::Edit* address;
        const toolkit::Edit* writeData;
        const toolkit::Edit* readLength;
    };
    bool IsI2c() const;
    Fields ChosenFields() const;
    // The line's arguments after the code, or nullopt (with a message) when
    // an edit holds a character the unit cannot read.
    std::optional<std::string> Arguments(bool set) const;

    toolkit::ComboBox* m_target = nullptr;
    toolkit::ComboBox* m_device = nullptr;
    toolkit::ComboBox* m_dataSize = nullptr;
    toolkit::Edit* m_i2cSubAddress = nullptr;
    toolkit::Edit* m_i2cWriteData = nullptr;
    toolkit::Edit* m_i2cReadLength = nullptr;
    toolkit::Edit* m_cpuAddress = nullptr;
    toolkit::Edit* m_cpuWriteData = nullptr;
    toolkit::Edit* m_cpuReadLength = nullptr;
};
