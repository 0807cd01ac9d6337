#include "link/com_ports.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
// windows.h first: the others build on its types.
#include <windows.h>
#include <cfgmgr32.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include "link/usb_ports.h"
#include "platform/files.h"
#include "platform/text.h"

// Windows names its serial ports COMn itself: COMn is \\.\COMn (a form
// that opens ports above COM9 too), unless TRMX_COM<n> names another
// device. There is no ports file. Who a port is (a USB adapter's vendor,
// product and serial number) comes from SetupAPI and the device tree.

namespace {

constexpr const char* kDevicePrefix = "\\\\.\\";

// The system's name of a device path: "COM3" for \\.\COM3 or COM3.
std::string DosName(const std::string& device) {
    const std::string prefix = kDevicePrefix;
    return device.rfind(prefix, 0) == 0 ? device.substr(prefix.size()) : device;
}

// Whether the system knows a device of that name (COM3, CNCA0, ...).
bool DeviceKnown(const std::string& name) {
    wchar_t target[1024];
    return ::QueryDosDeviceW(platform::Utf8ToWide(name).c_str(), target, 1024) != 0;
}

}  // namespace

std::string HostComDevice(int portNumber) { return kDevicePrefix + std::string("COM") + std::to_string(portNumber); }

std::vector<std::string> PortsFiles() { return {}; }

// No ports file is looked for here; one named to LoadPortsFile is read under
// the same rules as on Linux.
RegularFileOpening OpenRegularFile(const std::string& path) {
    RegularFileOpening opening;
    if (!platform::PathExists(path)) return opening;
    if (!platform::RegularFileSize(path)) {
        opening.result = RegularFileOpening::Result::NotRegular;
        return opening;
    }
    const int fd = platform::OpenFileForReading(path);
    if (fd < 0) {
        opening.result = RegularFileOpening::Result::Failed;
        opening.systemError = std::strerror(errno);
        return opening;
    }
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        platform::CloseFile(fd);
        opening.result = RegularFileOpening::Result::NotRegular;
        return opening;
    }
    opening.result = RegularFileOpening::Result::Opened;
    opening.fd = fd;
    return opening;
}

std::string CanonicalPath(const std::string& path) {
    // Device names are not case-sensitive: \\.\com3, COM3 and \\.\COM3 are one port.
    std::string name = DosName(path);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return kDevicePrefix + name;
}

namespace {

// What SetupAPI tells of one port of the Ports class.
struct PortsClassEntry {
    std::string portName;  // "COM3"
    std::optional<UsbIdentity> usb;
    std::string description;
};

std::string RegistryProperty(HDEVINFO set, SP_DEVINFO_DATA& data, DWORD property) {
    wchar_t text[512] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &data, property, &type, reinterpret_cast<BYTE*>(text),
                                             sizeof text - sizeof(wchar_t), nullptr) ||
        (type != REG_SZ && type != REG_MULTI_SZ)) {
        return {};
    }
    return platform::WideToUtf8(text);  // a multi-string's first entry
}

// The PortName value of the device's own registry key ("COM3").
std::string PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& data) {
    const HKEY key = ::SetupDiOpenDevRegKey(set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t name[256] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const LONG result = ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? platform::WideToUtf8(name) : std::string();
}

std::string InstanceId(DEVINST node) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    return ::CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS ? platform::WideToUtf8(id) : std::string();
}

// The USB device behind a port: its own instance ID, then its parents'
// (a driver's port sits below the USB device or one of its interfaces),
// until the USB device's own ID, the one that holds its serial number.
std::optional<UsbIdentity> UsbIdentityOf(DEVINST node) {
    constexpr int kDeepestNesting = 4;  // port, driver's bus, interface, device
    std::optional<UsbIdentity> found;
    for (int step = 0; step < kDeepestNesting; ++step) {
        const InstanceIdReading reading = ReadInstanceId(InstanceId(node));
        if (reading.usb) found = reading.usb;
        DEVINST parent = 0;
        if (reading.usbDevice || ::CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) break;
        node = parent;
    }
    return found;
}

std::vector<PortsClassEntry> PortsClassEntries() {
    std::vector<PortsClassEntry> entries;
    const HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return entries;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(set, index, &data); ++index) {
        PortsClassEntry entry{PortNameOf(set, data), UsbIdentityOf(data.DevInst), {}};
        if (entry.portName.empty()) continue;  // a printer port, or one without a name
        for (DWORD property : {DWORD{SPDRP_MFG}, DWORD{SPDRP_FRIENDLYNAME}}) {
            const std::string part = RegistryProperty(set, data, property);
            if (!part.empty()) entry.description += (entry.description.empty() ? "" : " ") + part;
        }
        entries.push_back(std::move(entry));
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return entries;
}

// The ports that the serial drivers registered, as the system's own port
// lists show them.
std::vector<SerialDevice> RegisteredPorts() {
    std::vector<SerialDevice> devices;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return devices;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD valueNameLength = 256;
        wchar_t data[256] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = ::RegEnumValueW(key, index, valueName, &valueNameLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        devices.push_back({CanonicalPath(platform::WideToUtf8(data)), {platform::WideToUtf8(valueName)}, std::nullopt, {}});
    }
    ::RegCloseKey(key);
    return devices;
}

}  // namespace

std::vector<SerialDevice> SerialDevicesPresent() {
    std::vector<SerialDevice> devices = RegisteredPorts();
    // SetupAPI knows who each port is; a port it knows that the registry
    // list has not (yet) is there as well.
    for (PortsClassEntry& entry : PortsClassEntries()) {
        const std::string path = CanonicalPath(entry.portName);
        auto known = std::find_if(devices.begin(), devices.end(), [&](const SerialDevice& d) { return d.path == path; });
        if (known == devices.end()) known = devices.insert(devices.end(), SerialDevice{path, {}, std::nullopt, {}});
        known->usb = std::move(entry.usb);
        known->description = std::move(entry.description);
    }
    std::sort(devices.begin(), devices.end(), [](const SerialDevice& a, const SerialDevice& b) {
        return a.path.size() != b.path.size() ? a.path.size() < b.path.size() : a.path < b.path;
    });
    return devices;
}

bool PortDevicePresent(const std::string& device) { return DeviceKnown(DosName(device)) || platform::PathExists(device); }

std::string HostDeviceProblem(const std::string& device, int portNumber) {
    if (!DeviceKnown(DosName(device))) return AbsentPortText(device, portNumber);
    // No sharing: a port that another program holds refuses the open.
    const HANDLE handle = ::CreateFileW(platform::Utf8ToWide(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return {};
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED ? device + ": in use by another program" : std::string();
}
