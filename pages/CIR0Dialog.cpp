/*
 * Builds and runs one register command in either direction. Execute reads the addressing once, has
 * Arguments turn lists and edits into the line's text, and for Req checks the length and opens the
 * receive file before RunBlockExchange runs. The target list decides through ChosenFields which
 * three edits count; the other three are ignored. A Set carries its data in the line itself, so
 * the exchange gets neither payload nor file.
 */
#include "pages/CIR0Dialog.h"

#include <cstdio>

#include "link/serial_link.h"
#include "pages/page_setup.h"
#include "platform/text.h"
#include "res/control_ids.h"
#include "res/lists.h"
#include "res/texts.h"

void CIR0Dialog::DoDataExchange(toolkit::DataExchange& dx) {
    dx.Bind(res::register_access::kTargetList, m_target);
    dx.Bind(res::register_access::kI2cDeviceList, m_device);
    dx.Bind(res::register_access::kDataSizeList, m_dataSize);
    dx.Bind(res::register_access::kI2cSubAddressEdit, m_i2cSubAddress);
    dx.Bind(res::register_access::kI2cWriteDataEdit, m_i2cWriteData);
    dx.Bind(res::register_access::kI2cReadLengthEdit, m_i2cReadLength);
    dx.Bind(res::register_access::kCpuAddressEdit, m_cpuAddress);
    dx.Bind(res::register_access::kCpuWriteDataEdit, m_cpuWriteData);
    dx.Bind(res::register_access::kCpuReadLengthEdit, m_cpuReadLength);
    dx.Bind(res::register_access::kReceiveFileEdit, m_receiveFile);
}

bool CIR0Dialog::OnInitDialog() {
    FillList(m_target, res::kTargetKindEntries);
    FillList(m_device, res::kI2cDeviceEntries);
    FillList(m_dataSize, res::kDataSizeEntries);
    BindBrowseButtons();
    return true;
}

// Index 1 selects the I2C edits; any other state, no selection included, selects the CPU ones.
bool CIR0Dialog::IsI2c() const { return m_target->GetCurSel() == 1; }

CIR0Dialog::Fields CIR0Dialog::ChosenFields() const {
    if (IsI2c()) return {m_i2cSubAddress, m_i2cWriteData, m_i2cReadLength};
    return {m_cpuAddress, m_cpuWriteData, m_cpuReadLength};
}

// Target index 1, data size index 0 and device index 2 give "1 0 03 " before the edits: the first
// two are bare indexes, the device is its index plus one in two digits. The CPU target has no
// device part. A list without a selection counts as its first entry.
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
    // Converted last and as a whole, so one unconvertible character in either edit refuses the
    // command.
    std::optional<std::string> bytes = platform::Utf8ToCp932(utf8);
    if (!bytes) MessageBox(res::kDebugTextNotSendable);
    return bytes;
}

std::optional<std::string> CIR0Dialog::ReadsOtherwise(int control) {
    // The other edits go onto the line as they stand.
    const toolkit::Edit* edit = nullptr;
    if (control == res::register_access::kI2cReadLengthEdit) edit = m_i2cReadLength;
    if (control == res::register_access::kCpuReadLengthEdit) edit = m_cpuReadLength;
    // Text that is wholly a hexadecimal number needs no remark; otherwise the value comes back as
    // ParseHex32 reads it, the same call Execute uses.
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
        // The text is hexadecimal: "2000" is 8192 bytes, the largest accepted, and "2001" is
        // refused.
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
    exchange.line = protocol::CommandLine(a, std::string(CommandCode()) + " " + *arguments);
    exchange.id = a.id;
    const protocol::Ending ending = protocol::RunBlockExchange(*m_link, *host, exchange);
    // In Set the file was never opened, so the exchange's own ending stands unless a write failed.
    SetOutcome(FinishReceiveFile(file, ending, res::kSaveFileWriteError));
}
