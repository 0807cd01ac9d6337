#include "cli/presenters/port_listing.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cli/options/cli_options.h"
#include "link/com_ports.h"
#include "link/network_port_look.h"
#include "link/transport_factory.h"
#include "link/usb_ports.h"
#include "platform/files.h"

namespace {

struct Row {
    std::string com;  // "COM3", or "-" for a device no COMn names
    std::string device;
    std::string stableNames;
    std::string mappedBy;
    std::string vendorProduct;  // "0403:6001" for a USB adapter
    std::string serial;
    std::string description;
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
        for (int line : ignored) err << "tr-mx8qn-l_cli: " << path << ':' << line << ": not COMn=DEVICE with n 1.." << kHighestComPort << ", ignored\n";
    }
    for (const std::string& why : PortsFileRefusals()) err << "tr-mx8qn-l_cli: " << why << ", not used\n";
}

Row DeviceRow(const SerialDevice& device) {
    Row row{"-", device.path, Joined(device.stableNames), "", "", "", device.description};
    if (device.usb) {
        row.vendorProduct = VendorProductText(*device.usb);
        row.serial = device.usb->serial;
    }
    return row;
}

// Why a mapping of the user's own names no device listed: the device is
// not there, or its usb: name stands for none or for several.
std::string MissingWhy(const std::string& device, const std::vector<SerialDevice>& present) {
    switch (ResolvePortName(device, present).result) {
    case PortResolution::Result::Ambiguous:
        return ", more than one device matches";
    case PortResolution::Result::Malformed:
        return ", not a usb: name it can use";
    case PortResolution::Result::NotUsb:
        if (platform::PathExists(device)) return {};
        break;
    case PortResolution::Result::Resolved:  // a device, not a serial one of those listed
        return {};
    case PortResolution::Result::NoMatch:
        break;
    }
    return ", not present";
}

// A mapping to a port over the network: listed as mapped, with what kind of
// port it is, without connecting (a server answers one client at a time, and
// the list is no reason to take its unit from another); a name no transport
// serves says why.
Row NetworkRow(const std::string& com, const ComMapping& mapping, int n) {
    Row row{com, mapping.device, "", ComSourceName(mapping.source, n), "", "", ""};
    const TransportChoice choice = ChooseTransport(mapping.device);
    if (!choice.chosen) {
        row.mappedBy += ", not a port it can use";
        row.description = choice.refusal;
        return row;
    }
    row.description = std::string(SchemeOf(mapping.device)) + " port over the network, not connected to";
    return row;
}

// COMn mapped to a device that is not among those present, or to a port
// over the network.
Row UnlistedMappingRow(const ComMapping& mapping, int n, const std::vector<SerialDevice>& present) {
    const std::string com = "COM" + std::to_string(n);
    if (IsNetworkPortName(mapping.device)) return NetworkRow(com, mapping, n);
    return {com, mapping.device, "", ComSourceName(mapping.source, n) + MissingWhy(mapping.device, present), "", "", ""};
}

}  // namespace

void ListPorts(std::ostream& out, std::ostream& err) {
    const std::vector<SerialDevice> present = SerialDevicesPresent();
    const std::map<int, std::string> portsFileMappings = PortsFileMappings();
    std::vector<ComMapping> mappings;
    std::vector<std::string> mappedTo;  // each mapping's device, a usb: name resolved, canonical
    // Every COMn a name may have: one above COM16 shows where the system has
    // it (Windows) or where the user maps it.
    for (int n = 1; n <= kHighestComPort; ++n) {
        mappings.push_back(MapComPort(n, portsFileMappings));
        const PortResolution resolution = ResolvePortName(mappings.back().device, present);
        mappedTo.push_back(CanonicalPath(resolution.device.empty() ? mappings.back().device : resolution.device));
    }

    std::vector<Row> rows;
    std::vector<bool> shown(mappings.size(), false);
    for (const SerialDevice& device : present) {
        Row row = DeviceRow(device);
        const std::string path = CanonicalPath(device.path);
        for (size_t i = 0; i < mappings.size(); ++i) {
            if (mappedTo[i] != path) continue;
            const int n = static_cast<int>(i) + 1;
            row.com = row.com == "-" ? "COM" + std::to_string(n) : row.com + ",COM" + std::to_string(n);
            row.mappedBy = ComSourceName(mappings[i].source, n);
            shown[i] = true;
        }
        rows.push_back(row);
    }
    // A mapping of the user's own (not the default) to a device not listed above.
    for (size_t i = 0; i < mappings.size(); ++i) {
        if (!shown[i] && mappings[i].source != ComSource::Default) {
            rows.push_back(UnlistedMappingRow(mappings[i], static_cast<int>(i) + 1, present));
        }
    }
    out << "COM\tdevice\tstable names\tmapped by\tvid:pid\tserial\tdescription\n";
    // Names and texts from the system and the adapters: one field each,
    // whatever bytes they hold.
    for (const Row& row : rows) {
        out << row.com << '\t' << OneLine(row.device) << '\t' << OneLine(row.stableNames) << '\t' << row.mappedBy << '\t'
            << row.vendorProduct << '\t' << OneLine(row.serial) << '\t' << OneLine(row.description) << '\n';
    }
    ReportIgnoredLines(err);
}
