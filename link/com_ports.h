#pragma once
// Which device a COMn stands for, and which serial devices are there.
//
// COMn is, in this order: the device in the environment variable
// TRMX_COM<n>; the one the ports file maps it to; the host's own device for
// it: /dev/ttyS<n-1> on Linux (up to COM16; above, none), \\.\COMn on
// Windows, where there is no ports file (the system names its ports COMn
// itself). The ports file names an adapter once, for the window and the
// console alike:
// $XDG_CONFIG_HOME/tr-mx8qn-l_tool/ports (~/.config without the variable),
// then the same under each folder of $XDG_CONFIG_DIRS (/etc/xdg), the first
// mapping of a COMn counting; lines "COM3=/dev/serial/by-id/usb-...", blank
// lines and lines starting with # skipped.
//
// A ports file is read only when it is a regular file of at most 1 MiB: a
// FIFO there would block the program for good, and a device such as
// /dev/zero (a symbolic link will do) would grow its memory without end.
// Such a file is refused as a whole and the next one counts, as if it were
// not there; PortsFileRefusals says why, for the user to see.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The ports the window's port choice lists: COM1 to COM16.
inline constexpr int kComPortCount = 16;
// The highest COMn a port name may have, as Windows numbers its ports; one
// above kComPortCount is reached from the console, or from the window by
// mapping one of COM1 to COM16 to its device.
inline constexpr int kHighestComPort = 255;

// n of "COMn" (letters in any case, n in decimal from 1 to kHighestComPort);
// 0 for any other name.
int ComPortNumberOf(const std::string& name);

enum class ComSource { Environment, PortsFile, Default };

struct ComMapping {
    std::string device;
    ComSource source = ComSource::Default;
};

ComMapping MapComPort(int portNumber);
// The same with the ports files' mappings as PortsFileMappings gave them,
// for a caller that maps many ports at once.
ComMapping MapComPort(int portNumber, const std::map<int, std::string>& portsFileMappings);
// The device of COM<portNumber>, as MapComPort finds it, a usb: name
// resolved (link/usb_ports.h).
std::string ComDeviceName(int portNumber);
// The host's own device for COM<portNumber>, without any mapping; "" where
// the host has none (Linux above COM16).
std::string HostComDevice(int portNumber);
// "TRMX_COM3", "ports file", "default".
std::string ComSourceName(ComSource source, int portNumber);

// The ports files in the order they count (none on Windows).
std::vector<std::string> PortsFiles();

inline constexpr size_t kPortsFileLimit = 1024 * 1024;

// One ports file as read.
struct PortsFileContents {
    std::map<int, std::string> mappings;
    std::vector<int> ignoredLines;  // numbers of the lines it cannot use
    // Why the file was not read at all: "<path>: not a regular file",
    // "<path>: larger than 1 MiB", "<path>: cannot be read (<system's
    // words>)". Empty when it was read, and when there is no such file.
    std::string refusal;
};
PortsFileContents LoadPortsFile(const std::string& path);
// The COMn mappings of one file; `ignored` (may be null) gets the numbers
// of the lines it cannot use. A refused file has none.
std::map<int, std::string> ReadPortsFile(const std::string& path, std::vector<int>* ignored = nullptr);
// The COMn mappings of all ports files, the first mapping of a COMn counting.
std::map<int, std::string> PortsFileMappings();
// Why each of PortsFiles() that is there was not used, in their order;
// empty when every one was read.
std::vector<std::string> PortsFileRefusals();

// The host's part of LoadPortsFile: opens `path` for reading only when it is
// a regular file, without waiting on anything that is not.
struct RegularFileOpening {
    enum class Result { Opened, Absent, NotRegular, Failed };
    Result result = Result::Absent;
    int fd = -1;              // Opened: for platform::ReadFromFile, closed with platform::CloseFile
    std::string systemError;  // Failed: the system's words
};
RegularFileOpening OpenRegularFile(const std::string& path);

// What a USB serial adapter says of itself.
struct UsbIdentity {
    uint16_t vendor = 0;
    uint16_t product = 0;
    std::string serial;  // "" when it has none
};

// The serial devices present: on Linux /dev/ttyS* with a UART behind them,
// /dev/ttyUSB*, /dev/ttyACM*, each with its stable names under
// /dev/serial/by-id and, for a USB adapter, what sysfs tells of it; on
// Windows the COM ports the system knows, with what SetupAPI tells of them.
// The two folders are TRMX_DEV_ROOT and TRMX_SYSFS_ROOT where these name
// absolute paths: a seam for the tests, which show adapters of their own.
struct SerialDevice {
    std::string path;
    std::vector<std::string> stableNames;
    std::optional<UsbIdentity> usb;
    // Manufacturer and product, as the adapter (Linux) or its driver
    // (Windows: the friendly name) gives them; "" when nothing does.
    std::string description;
};
std::vector<SerialDevice> SerialDevicesPresent();
// Whether a device of that path or name is there now, looked at without
// opening it (opening a serial device raises its modem lines).
bool PortDevicePresent(const std::string& device);
// The path with its links resolved (as it is when it cannot be).
std::string CanonicalPath(const std::string& path);

// Why a port cannot be opened, in words for its user: a COMn mapped to
// nothing that exists, a usb: name that stands for no device present or for
// several, a device the user may not open (the dialout
// group), a device another program holds; for a COMn that a ports file
// could have mapped, also each ports file that was refused ("...; <path>:
// not a regular file, not used"). "" when none of these is seen.
std::string DescribePortProblem(const std::string& device, int portNumber);
// The host's part of DescribePortProblem, for a device path or name.
std::string HostDeviceProblem(const std::string& device, int portNumber);
// How a problem names a port: "COM3 is /dev/ttyUSB0 (ports file), which"
// for a COMn (portNumber > 0), the device itself otherwise.
std::string PortNamedAs(const std::string& device, int portNumber);
// A device that is not there: "COM3 is /dev/ttyS2 (default), which does not
// exist", "/dev/ttyUSB7: no such device"; for a usb: name, why it stands for
// no device ("usb:A1 matches none of ...").
std::string AbsentPortText(const std::string& device, int portNumber);
// `problem` (may be empty) with the refused ports files that could have
// mapped COM<portNumber> added, as DescribePortProblem tells them.
std::string WithPortsFileRefusals(std::string problem, int portNumber);
