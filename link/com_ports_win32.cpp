#include "link/com_ports.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <windows.h>

#include "platform/files.h"
#include "platform/text.h"

// Windows names its serial ports COMn itself: COMn is \\.\COMn (a form
// that opens ports above COM9 too), unless TRMX_COM<n> names another
// device. There is no ports file.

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

std::vector<SerialDevice> SerialDevicesPresent() {
    // The ports that the serial drivers registered, as the system's own
    // port lists show them.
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
        devices.push_back({CanonicalPath(platform::WideToUtf8(data)), {platform::WideToUtf8(valueName)}});
    }
    ::RegCloseKey(key);
    std::sort(devices.begin(), devices.end(), [](const SerialDevice& a, const SerialDevice& b) {
        return a.path.size() != b.path.size() ? a.path.size() < b.path.size() : a.path < b.path;
    });
    return devices;
}

std::string DescribePortProblem(const std::string& device, int portNumber) {
    const std::string named = portNumber > 0 ? "COM" + std::to_string(portNumber) + " is " + device + " (" +
                                                   ComSourceName(MapComPort(portNumber).source, portNumber) + "), which"
                                             : device;
    if (!DeviceKnown(DosName(device))) return named + (portNumber > 0 ? " does not exist" : ": no such device");
    // No sharing: a port that another program holds refuses the open.
    const HANDLE handle = ::CreateFileW(platform::Utf8ToWide(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return {};
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED ? device + ": in use by another program" : std::string();
}
