#include "link/com_ports.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "link/uucp_lock_linux.h"
#include "platform/files.h"

// Linux names its serial devices itself (/dev/ttyS0, /dev/ttyUSB0, ...): a
// COMn stands for one through the environment, the ports file, or
// /dev/ttyS<n-1>.

namespace {

std::string EnvironmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : fallback;
}

std::vector<std::string> Entries(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name.rfind(prefix, 0) == 0) names.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Where the devices and the kernel's view of them are: /dev and /sys, or a
// tree of a test's own.
std::string DevRoot() { return EnvironmentOr("TRMX_DEV_ROOT", "/dev"); }
std::string SysfsRoot() { return EnvironmentOr("TRMX_SYSFS_ROOT", "/sys"); }

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A sysfs attribute as text, without its line end. Read as outside input:
// a regular file only (a FIFO would hold the program), at most 256 bytes
// (more is no attribute that names a device).
std::optional<std::string> Attribute(const std::string& path) {
    constexpr size_t kLongestAttribute = 256;
    const RegularFileOpening opening = OpenRegularFile(path);
    if (opening.result != RegularFileOpening::Result::Opened) return std::nullopt;
    std::string text(kLongestAttribute, '\0');
    const long long n = platform::ReadFromFile(opening.fd, text.data(), text.size());
    platform::CloseFile(opening.fd);
    if (n < 0) return std::nullopt;
    text.resize(static_cast<size_t>(n));
    text.erase(std::find_if(text.rbegin(), text.rend(), [](char c) { return c != '\n' && c != ' '; }).base(), text.end());
    return text;
}

// A ttyS line whose driver found a UART (type 0 is "unknown": no chip there).
bool HasUart(const std::string& device) {
    const std::optional<std::string> type = Attribute(SysfsRoot() + "/class/tty/" + BaseName(device) + "/type");
    return type && !type->empty() && type->find_first_not_of("0") != std::string::npos &&
           type->find_first_not_of("0123456789") == std::string::npos;
}

// Vendor or product as sysfs gives it: 4 hexadecimal digits.
std::optional<uint16_t> HexAttribute(const std::string& path) {
    const std::optional<std::string> text = Attribute(path);
    if (!text || text->size() != 4 || text->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(std::stoul(*text, nullptr, 16));
}

// The USB device behind a tty: up from the tty's device in sysfs (an
// interface, ...) to the first folder with idVendor, within the sysfs tree.
struct UsbFolder {
    UsbIdentity identity;
    std::string description;
};
std::optional<UsbFolder> UsbDeviceOf(const std::string& ttyName) {
    constexpr int kDeepestNesting = 16;  // tty, interface, device, hubs: far fewer
    const std::string root = CanonicalPath(SysfsRoot());
    char* resolved = ::realpath((SysfsRoot() + "/class/tty/" + ttyName + "/device").c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string folder = resolved;
    std::free(resolved);
    for (int step = 0; step < kDeepestNesting && folder.size() > root.size() && folder.rfind(root + "/", 0) == 0; ++step) {
        const std::optional<uint16_t> vendor = HexAttribute(folder + "/idVendor");
        const std::optional<uint16_t> product = HexAttribute(folder + "/idProduct");
        if (vendor && product) {
            UsbFolder usb{{*vendor, *product, Attribute(folder + "/serial").value_or("")}, {}};
            for (const char* name : {"/manufacturer", "/product"}) {
                const std::string part = Attribute(folder + name).value_or("");
                if (!part.empty()) usb.description += (usb.description.empty() ? "" : " ") + part;
            }
            return usb;
        }
        folder.erase(folder.rfind('/'));
    }
    return std::nullopt;
}

SerialDevice DeviceAt(const std::string& path) {
    SerialDevice device{path, {}, std::nullopt, {}};
    if (std::optional<UsbFolder> usb = UsbDeviceOf(BaseName(path))) {
        device.usb = std::move(usb->identity);
        device.description = std::move(usb->description);
    }
    return device;
}

bool InGroup(gid_t group) {
    if (::getegid() == group) return true;
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    return count > 0 && std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

std::string PermissionProblem(const std::string& device, const struct stat& info) {
    const group* owner = ::getgrgid(info.st_gid);
    const std::string groupName = owner != nullptr ? owner->gr_name : std::to_string(info.st_gid);
    std::string text = device + ": permission denied";
    if (!InGroup(info.st_gid) && (info.st_mode & S_IRWXG) != 0) {
        text += "; the device belongs to the group " + groupName + ", which this user is not in";
        if (groupName == "dialout") text += " (sudo usermod -aG dialout $USER, then log in again)";
    } else {
        text += " (mode " + std::to_string((info.st_mode >> 6) & 7) + std::to_string((info.st_mode >> 3) & 7) +
                std::to_string(info.st_mode & 7) + "; serial devices are usually for the dialout group)";
    }
    return text;
}

}  // namespace

RegularFileOpening OpenRegularFile(const std::string& path) {
    RegularFileOpening opening;
    const auto failed = [&opening]() {
        opening.result = errno == ENOENT || errno == ENOTDIR ? RegularFileOpening::Result::Absent
                                                             : RegularFileOpening::Result::Failed;
        opening.systemError = std::strerror(errno);
        return opening;
    };
    // Looked at before it is opened: opening a device can act on it (a
    // serial line raises DTR), and a FIFO without a writer would block.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return failed();
    if (!S_ISREG(info.st_mode)) {
        opening.result = RegularFileOpening::Result::NotRegular;
        return opening;
    }
    // Should the path have become a FIFO since, O_NONBLOCK still opens it at
    // once, and the descriptor's own look below refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failed();
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        opening.result = RegularFileOpening::Result::NotRegular;
        return opening;
    }
    opening.result = RegularFileOpening::Result::Opened;
    opening.fd = fd;
    return opening;
}

std::string CanonicalPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string canonical = resolved;
    std::free(resolved);
    return canonical;
}

std::vector<std::string> PortsFiles() {
    const char* home = std::getenv("HOME");
    std::vector<std::string> folders = {
        EnvironmentOr("XDG_CONFIG_HOME", home != nullptr ? std::string(home) + "/.config" : std::string())};
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/etc/xdg";
    for (size_t start = 0; start <= list.size();) {
        const size_t colon = std::min(list.find(':', start), list.size());
        const std::string folder = list.substr(start, colon - start);
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
        start = colon + 1;
    }
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        if (!folder.empty()) files.push_back(folder + "/tr-mx8qn-l_tool/ports");
    }
    return files;
}

// The serial ports a PC has on its board are few; a higher COMn is an
// adapter's, which Linux names otherwise (/dev/ttyUSB0), so it has no default.
std::string HostComDevice(int portNumber) {
    return portNumber <= kComPortCount ? "/dev/ttyS" + std::to_string(portNumber - 1) : std::string();
}

std::vector<SerialDevice> SerialDevicesPresent() {
    const std::string dev = DevRoot();
    std::vector<SerialDevice> devices;
    for (const std::string& path : Entries(dev, "ttyS")) {
        if (HasUart(path)) devices.push_back(DeviceAt(path));
    }
    for (const char* prefix : {"ttyUSB", "ttyACM"}) {
        for (const std::string& path : Entries(dev, prefix)) devices.push_back(DeviceAt(path));
    }
    std::vector<std::string> targets;
    for (const SerialDevice& device : devices) targets.push_back(CanonicalPath(device.path));
    for (const std::string& link : Entries(dev + "/serial/by-id", "")) {
        const std::string target = CanonicalPath(link);
        for (size_t i = 0; i < devices.size(); ++i) {
            if (targets[i] == target) devices[i].stableNames.push_back(link);
        }
    }
    return devices;
}

bool PortDevicePresent(const std::string& device) {
    struct stat info {};
    return ::stat(device.c_str(), &info) == 0;
}

std::string HostDeviceProblem(const std::string& device, int portNumber) {
    const std::string named = PortNamedAs(device, portNumber);
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return AbsentPortText(device, portNumber);
        return {};
    }
    if (S_ISDIR(info.st_mode)) return named + (portNumber > 0 ? " is a folder" : ": a folder, not a serial device");
    if (::access(device.c_str(), R_OK | W_OK) != 0 && errno == EACCES) return PermissionProblem(device, info);
    if (UucpLockHolder holder; FindLiveUucpLock(device, &holder)) return UucpLockProblem(device, holder);
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY ? device + ": in use by another program" : std::string();
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held ? device + ": in use by another program" : std::string();
}
