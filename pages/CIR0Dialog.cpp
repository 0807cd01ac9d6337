#include "pages/CIR0Dialog.h"

#include <cstdio>

#include "link/serial_link.h"
#include "pages/page_setup.h"
#include "platform/text.h"
#include "res/lists.h"
#include "res/texts.h"

void CIR0Dialog::DoDataExchange(toolkit::DataExchange& dx) {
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

bool CIR0Dialog::OnInitDialog() {
    FillList(m_target, res::kTargetKindEntries);
    FillList(m_device, res::kI2cDeviceEntries);
    FillList(m_dataSize, res::kDataSizeEntries);
    BindBrowseButtons();
    return true;
}

bool CIR0Dialog::IsI2c() const { return m_target->GetCurSel() == 1; }

CIR0Dialog::Fields CIR0Dialog::ChosenFields() const {
    if (IsI2c()) return {m_i2cSubAddress, m_i2cWriteData, m_i2cReadLength};
    return {m_cpuAddress, m_cpuWriteData, m_cpuReadLength};
}

std::optional<std::string> CIR0Dialog::Arguments(bool set) const {
    const Fields fields = ChosenFields();
    std::string utf8;
    utf8 += static_cast<char>('0' + std::max(m_target->GetCurSel(), 0));
    utf8 += ' ';
    utf8 += static_cast<char>('0' + std::max(m_dataSize->GetCurSel(), 0));
    utf8 += ' ';
    if (IsI2c()) {
        char device[16];
        std::snprintf(device, sizeof device, "%02d ", std::max(m_device->GetCurSel(), 0) + 1);
        utf8 += device;
    }
    // The edits go onto the line as they stand: not checked, not trimmed.
    utf8 += fields.address->GetWindowText();
    utf8 += ' ';
    utf8 += (set ? fields.writeData : fields.readLength)->GetWindowText();
    std::optional<std::string> bytes = platform::Utf8ToCp932(utf8);
    if (!bytes) MessageBox(res::kDebugTextNotSendable);
    return bytes;
}

std::optional<std::string> CIR0Dialog::ReadsOtherwise(int control) {
    // The other edits go onto the line as they stand.
    const toolkit::Edit* edit = control == 1044 ? m_i2cReadLength : control == 1047 ? m_cpuReadLength : nullptr;
    if (edit == nullptr || protocol::ReadsWholly(edit->GetWindowText(), 16)) return std::nullopt;
    char reading[16];
    std::snprintf(reading, sizeof reading, "%X", protocol::ParseHex32(edit->GetWindowText()));
    return reading;
}

void CIR0Dialog::Execute() {
    CommandHost* host = Host();
    if (m_link == nullptr || host == nullptr || m_target == nullptr || m_receiveFile == nullptr) return;
    m_link->ClearReceiveRing();
    const protocol::Addressing a = ReadAddressing();
    const bool set = protocol::IsSet(a.modeMark);
    const std::optional<std::string> arguments = Arguments(set);
    if (!arguments) return;
    protocol::ReceiveFile file;
    protocol::BlockExchange exchange;
    if (!set) {
        // The read-out must fit the 8192-byte buffer and carry at least one
        // byte: refused before the file is emptied or anything is sent.
        exchange.receiveLength = protocol::ParseHex32(ChosenFields().readLength->GetWindowText());
        if (exchange.receiveLength == 0 || exchange.receiveLength > kBufferSize) {
            MessageBox(res::kReadLengthError);
            return;
        }
        if (!file.Open(m_receiveFile->GetWindowText())) {
            SetOutcome(protocol::Ending::FileError);
            MessageBox(res::kSaveFileOpenError);
            return;
        }
        exchange.receiveFile = &file;
        exchange.receivedText = protocol::kDataReceived;
    }
    exchange.line = protocol::CommandLine(a, "IR0 " + *arguments);
    exchange.id = a.id;
    const protocol::Ending ending = protocol::RunBlockExchange(*m_link, *host, exchange);
    SetOutcome(FinishReceiveFile(file, ending, res::kSaveFileWriteError));
}
