#pragma once
// Ports by identity: a USB serial adapter named by what it says of itself,
// whatever device name or COM number the system gave it this time:
//   usb:SERIAL                its serial number
//   usb:VVVV:PPPP             its vendor and product (hexadecimal, 1 to 4
//                             digits each, letters in any case)
//   usb:VVVV:PPPP:SERIAL      both
// Such a name stands wherever a device does: in --port, in TRMX_COM<n>, in
// the ports file (COM3=usb:A1B2C3). It stands for a device only when exactly
// one of the devices present matches; serial numbers compare without regard
// to case, since Windows keeps them in upper case in its device IDs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/com_ports.h"

// The parts of a usb: name; those not given match any device.
struct UsbPortName {
    std::optional<uint16_t> vendor;
    std::optional<uint16_t> product;
    std::string serial;
};

// Whether `name` is meant as a usb: name ("usb:" first, in any case).
bool IsUsbPortName(const std::string& name);
// The parts of a usb: name; nothing when it is not one of the forms above.
std::optional<UsbPortName> ParseUsbPortName(const std::string& name);
bool UsbNameMatches(const UsbPortName& name, const UsbIdentity& identity);

// "0403:6001": vendor and product as lsusb shows them.
std::string VendorProductText(const UsbIdentity& identity);
// A device as a problem names it: "/dev/ttyUSB0 (0403:6001, serial A1B2)",
// "/dev/ttyUSB1 (0403:6001, no serial)".
std::string CandidateText(const SerialDevice& device);

struct PortResolution {
    enum class Result { NotUsb, Resolved, Malformed, NoMatch, Ambiguous };
    Result result = Result::NotUsb;
    // NotUsb: the name as it is; Resolved: the device that matches.
    std::string device;
    // Otherwise what is wrong, as words that follow the name:
    // "matches none of the USB serial devices present: ...",
    // "matches 2 devices: ...; tell them apart by serial number or name a device path".
    std::string problem;
};
// What `name` stands for among `present`.
PortResolution ResolvePortName(const std::string& name, const std::vector<SerialDevice>& present);
// The same among the devices present now (looked for only for a usb: name).
PortResolution ResolvePortName(const std::string& name);
// The device a name stands for: a usb: name's one device, else the name as
// it is (a usb: name that stands for none is then its own "device", which
// no port opens).
std::string ResolvedDevice(const std::string& name);

// What one Windows device instance ID tells of a USB device
// ("USB\VID_0403&PID_6001\A1B2C3"): vendor and product wherever the ID
// names them (also "FTDIBUS\VID_0403+PID_6001+A1B2C3A\0000" and a
// composite device's interface, "USB\VID_2341&PID_0043&MI_00\..."); the
// serial number only from the USB device's own ID, and only when it is the
// device's: Windows makes one up, with '&' in it, for a device without.
struct InstanceIdReading {
    std::optional<UsbIdentity> usb;
    bool usbDevice = false;  // the ID of the USB device itself: no parent tells more
};
InstanceIdReading ReadInstanceId(const std::string& id);
