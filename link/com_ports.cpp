/*
 * Maps COMn names to devices and words the reasons why a port cannot be used. A lookup asks the
 * environment first, then the merged ports files, then the host's default, and the device found is
 * resolved before it is handed out as a name to open. Each ports file is opened, read within a
 * size limit and parsed into mappings, ignored line numbers or a refusal. The problem texts run
 * the same lookup again to name the mapping's source, and add the refusals where a ports file
 * could have mattered. Nothing is kept between calls: the files are read anew each time.
 */
#include "link/com_ports.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "link/network_problems.h"
#include "link/transport_factory.h"
#include "link/usb_ports.h"
#include "platform/files.h"

namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string TooLarge(const std::string& path) { return path + ": larger than 1 MiB"; }

// At most kPortsFileLimit bytes of an open regular file; nothing when it
// holds more (it may have grown since its size was looked at) or a read fails.
std::optional<std::string> ReadWhole(int fd, std::string* refusal, const std::string& path) {
    // Spares reading a file already known to be too large; the loop below still counts, since the
    // size may be unknown or change.
    if (const std::optional<uint64_t> size = platform::OpenFileSize(fd); size && *size > kPortsFileLimit) {
        *refusal = TooLarge(path);
        return std::nullopt;
    }
    std::string text;
    char chunk[16384];
    // At exactly the limit it reads once more: 64 full chunks make 1 MiB, and only a following
    // read of 0 bytes proves that the file ends there. One byte more leaves the loop and is
    // refused.
    while (text.size() <= kPortsFileLimit) {
        const long long n = platform::ReadFromFile(fd, chunk, sizeof chunk);
        if (n == 0) return text;
        if (n < 0) {
            *refusal = path + ": cannot be read (" + std::strerror(errno) + ")";
            return std::nullopt;
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    *refusal = TooLarge(path);
    return std::nullopt;
}

// Splits each line at its first '=', so a device may itself contain one. " com3 = /dev/ttyUSB0"
// gives 3 and "/dev/ttyUSB0"; "COM3=", "COM0=x" and a line without '=' are noted as ignored.
void ParseMappings(const std::string& text, PortsFileContents* contents) {
    std::istringstream lines(text);
    int lineNumber = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counted before blank lines and # lines are skipped, so that an ignored line's number is
        // its place in the file.
        ++lineNumber;
        line = Trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        const int number = equals == std::string::npos ? 0 : ComPortNumberOf(Trimmed(line.substr(0, equals)));
        const std::string device = equals == std::string::npos ? std::string() : Trimmed(line.substr(equals + 1));
        if (number == 0 || device.empty()) {
            contents->ignoredLines.push_back(lineNumber);
            continue;
        }
        contents->mappings.emplace(number, device);  // the first mapping of a COMn counts
    }
}

}  // namespace

// "com12" gives 12 and "COM007" gives 7; "COM", "COM0", "COM256", "COM+3" and "COM3x" give 0, so
// callers can take 0 as "not a COMn".
int ComPortNumberOf(const std::string& name) {
    if (name.size() < 4) return 0;
    for (size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return 0;
    }
    const char* digits = name.data() + 3;
    const char* end = name.data() + name.size();
    if (!std::all_of(digits, end, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) return 0;
    int number = 0;
    const auto [stop, error] = std::from_chars(digits, end, number);
    if (error != std::errc() || stop != end) return 0;  // too large for an int
    return number >= 1 && number <= kHighestComPort ? number : 0;
}

PortsFileContents LoadPortsFile(const std::string& path) {
    PortsFileContents contents;
    const RegularFileOpening opening = OpenRegularFile(path);
    switch (opening.result) {
    case RegularFileOpening::Result::Absent:
        return contents;
    case RegularFileOpening::Result::NotRegular:
        contents.refusal = path + ": not a regular file";
        return contents;
    case RegularFileOpening::Result::Failed:
        contents.refusal = path + ": cannot be read (" + opening.systemError + ")";
        return contents;
    case RegularFileOpening::Result::Opened:
        break;
    }
    const std::optional<std::string> text = ReadWhole(opening.fd, &contents.refusal, path);
    // ReadWhole leaves the file open on every path, so it is closed here before the outcome is
    // looked at.
    platform::CloseFile(opening.fd);
    if (text) ParseMappings(*text, &contents);
    return contents;
}

std::map<int, std::string> ReadPortsFile(const std::string& path, std::vector<int>* ignored) {
    PortsFileContents contents = LoadPortsFile(path);
    // Appended, so one list can gather the numbers from several files.
    if (ignored != nullptr) ignored->insert(ignored->end(), contents.ignoredLines.begin(), contents.ignoredLines.end());
    // A member of a local is not moved on return by itself; without the move the map would be
    // copied.
    return std::move(contents.mappings);
}

std::vector<std::string> PortsFileRefusals() {
    std::vector<std::string> refusals;
    for (const std::string& path : PortsFiles()) {
        if (std::string refusal = LoadPortsFile(path).refusal; !refusal.empty()) refusals.push_back(std::move(refusal));
    }
    return refusals;
}

std::string WithPortsFileRefusals(std::string problem, int portNumber) {
    // TRMX_COM<n> comes before every ports file: none of them could have mattered.
    if (portNumber <= 0 || MapComPort(portNumber).source == ComSource::Environment) return problem;
    // With an empty problem the first refusal stands alone; otherwise "; " joins them, as in "no
    // such device; <path>: not a regular file, not used".
    for (const std::string& refusal : PortsFileRefusals()) {
        if (!problem.empty()) problem += "; ";
        problem += refusal + ", not used";
    }
    return problem;
}

#if !defined(_WIN32)
namespace {
// A tcp:// port: its name refused for its form, or why its connect failed.
std::string NetworkPortProblem(const std::string& device) {
    const TransportChoice choice = ChooseTransport(device);
    return choice.chosen ? NetworkProblem(device) : choice.refusal;
}
}  // namespace
#endif

// The name is resolved first, since its scheme decides who explains the failure: outside Windows
// the network side for tcp and rfc2217. Otherwise a name that did not resolve is explained by its
// own problem, and the host is asked only about one that did.
std::string DescribePortProblem(const std::string& device, int portNumber) {
    const PortResolution resolution = ResolvePortName(device);
#if !defined(_WIN32)
    if (const std::string_view scheme = SchemeOf(resolution.device); scheme == "tcp" || scheme == "rfc2217") {
        return WithPortsFileRefusals(NetworkPortProblem(resolution.device), portNumber);
    }
#endif
    std::string problem = resolution.problem.empty() ? HostDeviceProblem(resolution.device, portNumber)
                                                     : PortNamedAs(device, portNumber) + " " + resolution.problem;
    return WithPortsFileRefusals(std::move(problem), portNumber);
}

std::map<int, std::string> PortsFileMappings() {
    std::map<int, std::string> mappings;
    // merge takes over only the numbers not yet present: if the first file maps COM3 and the
    // second COM3 and COM4, COM3 stays the first's and COM4 is added.
    for (const std::string& path : PortsFiles()) mappings.merge(ReadPortsFile(path));  // an earlier file's counts
    return mappings;
}

ComMapping MapComPort(int portNumber) { return MapComPort(portNumber, PortsFileMappings()); }

ComMapping MapComPort(int portNumber, const std::map<int, std::string>& portsFileMappings) {
    const std::string variable = "TRMX_COM" + std::to_string(portNumber);
    // A variable set to nothing counts as unset, so the ports files and the default still apply.
    if (const char* mapped = std::getenv(variable.c_str()); mapped != nullptr && *mapped != '\0') {
        return {mapped, ComSource::Environment};
    }
    if (const auto found = portsFileMappings.find(portNumber); found != portsFileMappings.end()) {
        return {found->second, ComSource::PortsFile};
    }
    return {HostComDevice(portNumber), ComSource::Default};
}

std::string ComDeviceName(int portNumber) { return ResolvedDevice(MapComPort(portNumber).device); }

std::string PortNamedAs(const std::string& device, int portNumber) {
    if (portNumber <= 0) return device;
    return "COM" + std::to_string(portNumber) + " is " + device + " (" +
           ComSourceName(MapComPort(portNumber).source, portNumber) + "), which";
}

std::string AbsentPortText(const std::string& device, int portNumber) {
    // Tested before the name is resolved: an empty device means that no mapping was found and the
    // host has none for this number, so the text tells how to name one.
    if (device.empty() && portNumber > 0) {
        const std::string name = "COM" + std::to_string(portNumber);
        return name + " has no device of its own here: name one with TRMX_" + name + "=DEVICE or a line " + name +
               "=DEVICE in the ports file";
    }
    // A name that stands for no device has a reason of its own, which says more than "does not
    // exist".
    if (const PortResolution resolution = ResolvePortName(device); !resolution.problem.empty()) {
        return PortNamedAs(device, portNumber) + " " + resolution.problem;
    }
    return PortNamedAs(device, portNumber) + (portNumber > 0 ? " does not exist" : ": no such device");
}

std::string ComSourceName(ComSource source, int portNumber) {
    switch (source) {
    case ComSource::Environment:
        return "TRMX_COM" + std::to_string(portNumber);
    case ComSource::PortsFile:
        return "ports file";
    case ComSource::Default:
        break;
    }
    return "default";
}
