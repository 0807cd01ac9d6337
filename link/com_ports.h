#pragma once
// Which device a COMn stands for, and which serial devices are there.
//
// COMn is, in this order: the device in the environment variable
// TRMX_COM<n>; the one the ports file maps it to; the host's own device for
// it: /dev/ttyS<n-1> on Linux, \\.\COMn on Windows, where there is no ports
// file (the system names its ports COMn itself). The ports
// file names an adapter once, for the window and the console alike:
// $XDG_CONFIG_HOME/tr-mx8qn-l_tool/ports (~/.config without the variable),
// then the same under each folder of $XDG_CONFIG_DIRS (/etc/xdg), the first
// mapping of a COMn counting; lines "COM3=/dev/serial/by-id/usb-...", blank
// lines and lines starting with # skipped.
#include <map>
#include <string>
#include <vector>

inline constexpr int kComPortCount = 16;

enum class ComSource { Environment, PortsFile, Default };

struct ComMapping {
    std::string device;
    ComSource source = ComSource::Default;
};

ComMapping MapComPort(int portNumber);
// The device of COM<portNumber>, as MapComPort finds it.
std::string ComDeviceName(int portNumber);
// The host's own device for COM<portNumber>, without any mapping.
std::string HostComDevice(int portNumber);
// "TRMX_COM3", "ports file", "default".
std::string ComSourceName(ComSource source, int portNumber);

// The ports files in the order they count (none on Windows).
std::vector<std::string> PortsFiles();
// The COMn mappings of one file; `ignored` (may be null) gets the numbers
// of the lines it cannot use.
std::map<int, std::string> ReadPortsFile(const std::string& path, std::vector<int>* ignored = nullptr);

// The serial devices present: on Linux /dev/ttyS* with a UART behind them,
// /dev/ttyUSB*, /dev/ttyACM*, each with its stable names under
// /dev/serial/by-id; on Windows the COM ports the system knows.
struct SerialDevice {
    std::string path;
    std::vector<std::string> stableNames;
};
std::vector<SerialDevice> SerialDevicesPresent();
// The path with its links resolved (as it is when it cannot be).
std::string CanonicalPath(const std::string& path);

// Why a port cannot be opened, in words for its user: a COMn mapped to
// nothing that exists, a device the user may not open (the dialout
// group), a device another program holds. "" when none of these is seen.
std::string DescribePortProblem(const std::string& device, int portNumber);
