/*
 * Turns a port name that describes a USB adapter into the device path of the one present device
 * that fits it, or into a result saying why there is none. ResolvePortName sends a name without
 * the prefix straight back, parses the rest into vendor, product and serial, filters the device
 * list with UsbNameMatches and decides by the number of matches. Problem texts are built from the
 * same candidate descriptions, so a user can see what to type instead. ReadInstanceId works apart
 * from that path, drawing the same kind of identity out of a Windows instance ID. Nothing here
 * keeps state between calls.
 */
#include "link/usb_ports.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

constexpr const char* kUsbPrefix = "usb:";

// The cast comes first because toupper is undefined for a negative char other than EOF, which a
// byte above 127 can be.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool SameLetters(const std::string& a, const std::string& b) {
    // Sizes go first: this form of std::equal takes no end for b and would read past a shorter
    // one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

std::string Uppercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), Upper);
    return text;
}

// 1 to 4 hexadecimal digits, nothing else.
std::optional<uint16_t> HexId(const std::string& text) {
    // The limit of 4 digits keeps the value within 0xFFFF, so the conversion below cannot overflow
    // and its result needs no check. "403" gives 0x0403; "0x40" fails on the x.
    if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        return std::nullopt;
    }
    uint16_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

std::string Listed(const std::vector<const SerialDevice*>& devices) {
    std::string text;
    for (const SerialDevice* device : devices) text += (text.empty() ? "" : ", ") + CandidateText(*device);
    return text;
}

PortResolution Refused(PortResolution::Result result, std::string problem) {
    PortResolution resolution;
    resolution.result = result;
    resolution.problem = std::move(problem);
    return resolution;
}

// The 4 hexadecimal digits behind `key` ("VID_") in an instance ID.
std::optional<uint16_t> IdAfter(const std::string& id, const std::string& key) {
    const size_t at = id.find(key);
    // Fewer than 4 characters behind the key give nothing, rather than a shorter number. The
    // search is case-sensitive, so callers pass the ID in upper case.
    if (at == std::string::npos || at + key.size() + 4 > id.size()) return std::nullopt;
    return HexId(id.substr(at + key.size(), 4));
}

// Empty parts are kept: n separators give n + 1 parts, and an empty text gives one empty part.
// ReadInstanceId relies on that count.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

bool IsUsbPortName(const std::string& name) {
    const std::string prefix = kUsbPrefix;
    return name.size() >= prefix.size() && SameLetters(name.substr(0, prefix.size()), prefix);
}

std::optional<UsbPortName> ParseUsbPortName(const std::string& name) {
    if (!IsUsbPortName(name)) return std::nullopt;
    const std::string rest = name.substr(std::string(kUsbPrefix).size());
    const size_t first = rest.find(':');
    UsbPortName parts;
    // Without a colon the rest is a serial number even if it looks like an ID: "usb:0403" asks for
    // serial 0403, not for a vendor.
    if (first == std::string::npos) {
        parts.serial = rest;
        if (parts.serial.empty()) return std::nullopt;
        return parts;
    }
    const size_t second = rest.find(':', first + 1);
    parts.vendor = HexId(rest.substr(0, first));
    // For "0403:6001:A:B" first is 4 and second is 9, so the product is the 4 characters from 5
    // and the serial is "A:B".
    parts.product = HexId(rest.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    if (second != std::string::npos) {
        parts.serial = rest.substr(second + 1);  // a serial number may hold colons of its own
        // An empty serial would match any device, so a trailing colon is refused instead of
        // widening the name.
        if (parts.serial.empty()) return std::nullopt;
    }
    // Likewise an unset ID matches everything; "usb::6001" must fail here and not pass as a
    // product alone.
    if (!parts.vendor || !parts.product) return std::nullopt;
    return parts;
}

bool UsbNameMatches(const UsbPortName& name, const UsbIdentity& identity) {
    return (!name.vendor || *name.vendor == identity.vendor) && (!name.product || *name.product == identity.product) &&
           (name.serial.empty() || SameLetters(name.serial, identity.serial));
}

std::string VendorProductText(const UsbIdentity& identity) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", identity.vendor, identity.product);
    return text;
}

std::string CandidateText(const SerialDevice& device) {
    if (!device.usb) return device.path;
    const std::string serial = device.usb->serial.empty() ? "no serial" : "serial " + device.usb->serial;
    return device.path + " (" + VendorProductText(*device.usb) + ", " + serial + ")";
}

PortResolution ResolvePortName(const std::string& name, const std::vector<SerialDevice>& present) {
    if (!IsUsbPortName(name)) return {PortResolution::Result::NotUsb, name, {}};
    const std::optional<UsbPortName> parts = ParseUsbPortName(name);
    if (!parts) {
        return Refused(PortResolution::Result::Malformed,
                       "is not usb:SERIAL, usb:VVVV:PPPP or usb:VVVV:PPPP:SERIAL (VVVV, PPPP: vendor and product, "
                       "hexadecimal)");
    }
    // Both lists point into `present`, which must stay unchanged while they are used; the result
    // takes copies of the strings.
    std::vector<const SerialDevice*> usbDevices;
    std::vector<const SerialDevice*> matching;
    for (const SerialDevice& device : present) {
        if (!device.usb) continue;
        usbDevices.push_back(&device);
        if (UsbNameMatches(*parts, *device.usb)) matching.push_back(&device);
    }
    if (matching.size() == 1) return {PortResolution::Result::Resolved, matching.front()->path, {}};
    if (matching.empty()) {
        return Refused(PortResolution::Result::NoMatch,
                       usbDevices.empty() ? "matches no device: no USB serial device is present"
                                          : "matches none of the USB serial devices present: " + Listed(usbDevices));
    }
    return Refused(PortResolution::Result::Ambiguous,
                   "matches " + std::to_string(matching.size()) + " devices: " + Listed(matching) +
                       "; tell them apart by serial number or name a device path");
}

PortResolution ResolvePortName(const std::string& name) {
    if (!IsUsbPortName(name)) return {PortResolution::Result::NotUsb, name, {}};
    return ResolvePortName(name, SerialDevicesPresent());
}

std::string ResolvedDevice(const std::string& name) {
    const PortResolution resolution = ResolvePortName(name);
    return resolution.result == PortResolution::Result::Resolved ? resolution.device : name;
}

InstanceIdReading ReadInstanceId(const std::string& id) {
    // Only the searches use the upper-case copy; the parts are split from the original, so the
    // serial keeps its case.
    const std::string upper = Uppercase(id);
    InstanceIdReading reading;
    const std::optional<uint16_t> vendor = IdAfter(upper, "VID_");
    const std::optional<uint16_t> product = IdAfter(upper, "PID_");
    if (!vendor || !product) return reading;
    reading.usb = UsbIdentity{*vendor, *product, {}};
    const std::vector<std::string> parts = Split(id, '\\');
    // "USB\VID_0403&PID_6001\A1B2C3" splits into 3 parts and qualifies. An FTDIBUS ID fails on its
    // first part, a composite device's interface on "&MI_"; both keep their vendor and product but
    // get no serial.
    reading.usbDevice = parts.size() == 3 && Uppercase(parts[0]) == "USB" && Uppercase(parts[1]).find("&MI_") == std::string::npos;
    if (reading.usbDevice && parts[2].find('&') == std::string::npos) reading.usb->serial = parts[2];
    return reading;
}
