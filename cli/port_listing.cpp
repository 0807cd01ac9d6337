/*
 * Prints a tab-separated table of serial devices and the COM numbers mapped to them, then warnings
 * about the ports files. ListPorts looks up the mapping of each number, matches the mappings
 * against the devices present, and adds the user's mappings that matched none. The warnings go to
 * the error stream, so the output stream holds the table alone.
 */
#include "cli/port_listing.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "link/com_ports.h"
#include "platform/files.h"

namespace {

struct Row {
    std::string com;  // "COM3", or "-" for a device no COMn names
    std::string device;
    std::string stableNames;
    std::string mappedBy;
};

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
}

void ReportIgnoredLines(std::ostream& err) {
    for (const std::string& path : PortsFiles()) {
        std::vector<int> ignored;
        ReadPortsFile(path, &ignored);
        for (int line : ignored) err << "tr-mx8qn-l_cli: " << path << ':' << line << ": not COMn=DEVICE with n 1..16, ignored\n";
    }
    for (const std::string& why : PortsFileRefusals()) err << "tr-mx8qn-l_cli: " << why << ", not used\n";
}

}  // namespace

void ListPorts(std::ostream& out, std::ostream& err) {
    const std::vector<SerialDevice> present = SerialDevicesPresent();
    std::vector<ComMapping> mappings;
    // Entry i belongs to COM number i + 1, which both loops over the mappings below rely on.
    for (int n = 1; n <= kComPortCount; ++n) mappings.push_back(MapComPort(n));

    std::vector<Row> rows;
    std::vector<bool> shown(mappings.size(), false);
    for (const SerialDevice& device : present) {
        Row row{"-", device.path, Joined(device.stableNames), ""};
        for (size_t i = 0; i < mappings.size(); ++i) {
            // A mapping may name its device by a link, so its resolved path is compared. Two
            // numbers may lead to one device: COM3 and then COM5 give "COM3,COM5".
            if (CanonicalPath(mappings[i].device) != device.path) continue;
            const int n = static_cast<int>(i) + 1;
            row.com = row.com == "-" ? "COM" + std::to_string(n) : row.com + ",COM" + std::to_string(n);
            row.mappedBy = ComSourceName(mappings[i].source, n);
            shown[i] = true;
        }
        rows.push_back(row);
    }
    // A mapping of the user's own (not the default) to a device not listed above.
    for (size_t i = 0; i < mappings.size(); ++i) {
        // Default mappings without a device are left out, or the table would list numbers the user
        // never mapped.
        if (shown[i] || mappings[i].source == ComSource::Default) continue;
        const int n = static_cast<int>(i) + 1;
        std::string by = ComSourceName(mappings[i].source, n);
        if (!platform::PathExists(mappings[i].device)) by += ", not present";
        rows.push_back({"COM" + std::to_string(n), mappings[i].device, "", by});
    }
    out << "COM\tdevice\tstable names\tmapped by\n";
    for (const Row& row : rows) out << row.com << '\t' << row.device << '\t' << row.stableNames << '\t' << row.mappedBy << '\n';
    ReportIgnoredLines(err);
}
