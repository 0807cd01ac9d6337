// A usb: name stands for exactly one adapter present, found by what the
// adapter says of itself; Windows' device instance IDs read for it.
#include <gtest/gtest.h>

#include "link/usb_ports.h"

namespace {

using Result = PortResolution::Result;

// Colons decide the form: no colon after the prefix makes the rest a serial number, one makes it
// vendor and product, and from the third part on everything is serial number, so
// usb:0403:6001:AB:CD gives the serial AB:CD. Vendor and product are hexadecimal and may drop
// leading zeros (403 reads as 0x0403), but five digits, a sign or an empty part make the name
// malformed.
TEST(UsbPortName, FormsAndWhatTheyMatch) {
    struct Row {
        const char* name;
        bool valid;
        // nullopt when the name gives no vendor, which differs from a vendor of 0.
        std::optional<uint16_t> vendor;
        std::optional<uint16_t> product;
        const char* serial;
    };
    const Row rows[] = {
        {"usb:A1B2C3", true, std::nullopt, std::nullopt, "A1B2C3"},
        {"USB:a1b2c3", true, std::nullopt, std::nullopt, "a1b2c3"},
        {"usb:0403:6001", true, 0x0403, 0x6001, ""},
        {"usb:403:6001", true, 0x0403, 0x6001, ""},
        {"usb:1A86:7523", true, 0x1a86, 0x7523, ""},
        {"usb:0403:6001:A1B2C3", true, 0x0403, 0x6001, "A1B2C3"},
        {"usb:0403:6001:AB:CD", true, 0x0403, 0x6001, "AB:CD"},  // a serial number's own colons
        {"usb:", false, {}, {}, ""},
        {"usb:0403:", false, {}, {}, ""},
        {"usb::6001", false, {}, {}, ""},
        {"usb:0403:6001:", false, {}, {}, ""},
        {"usb:04030:6001", false, {}, {}, ""},
        {"usb:04g3:6001", false, {}, {}, ""},
        {"usb:+403:6001", false, {}, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Holds for the malformed rows too: the prefix alone, in either case, makes it a USB name,
        // so a mistyped one can be reported as malformed and is not taken for a device path.
        EXPECT_TRUE(IsUsbPortName(row.name));
        const std::optional<UsbPortName> parts = ParseUsbPortName(row.name);
        ASSERT_EQ(parts.has_value(), row.valid);
        if (!parts) continue;
        EXPECT_EQ(parts->vendor, row.vendor);
        EXPECT_EQ(parts->product, row.product);
        // The serial keeps the case it was typed in; ignoring case is left to the matching in
        // ResolvePortName.
        EXPECT_EQ(parts->serial, row.serial);
    }
    // The prefix has to be whole and at the very start, so "us:b" and a path that merely contains
    // "usb:" are ordinary names.
    for (const char* other : {"COM3", "/dev/ttyUSB0", "\\\\.\\COM3", "us:b", "/dev/usb:1"}) {
        EXPECT_FALSE(IsUsbPortName(other)) << other;
    }
}

// The order matters, as the expected problem texts list the devices in it. ttyS0 has no USB
// identity and must stay out of those lists; ttyUSB1 and ttyUSB2 are identical and have no serial,
// so nothing in a usb: name can separate them.
const std::vector<SerialDevice> kPresent = {
    {"/dev/ttyS0", {}, std::nullopt, {}},
    {"/dev/ttyUSB0", {}, UsbIdentity{0x0403, 0x6001, "A1B2C3"}, "FTDI FT232R USB UART"},
    {"/dev/ttyUSB1", {}, UsbIdentity{0x1a86, 0x7523, ""}, "USB Serial"},
    {"/dev/ttyUSB2", {}, UsbIdentity{0x1a86, 0x7523, ""}, "USB Serial"},
    {"/dev/ttyACM0", {}, UsbIdentity{0x2341, 0x0043, "8573"}, "Arduino Uno"},
};

// A name without the prefix comes back unchanged as the device and is not looked up: /dev/ttyUSB9
// is not in kPresent and still gives NotUsb.
TEST(UsbPortName, ResolvesToTheOneDeviceThatMatches) {
    struct Row {
        const char* name;
        Result result;
        const char* device;
        // Worded to follow the port's name, which it does not contain itself; empty when there is
        // a device to open.
        const char* problem;
    };
    const Row rows[] = {
        {"usb:A1B2C3", Result::Resolved, "/dev/ttyUSB0", ""},
        {"usb:a1b2c3", Result::Resolved, "/dev/ttyUSB0", ""},  // Windows keeps serials in upper case
        {"usb:0403:6001", Result::Resolved, "/dev/ttyUSB0", ""},
        {"usb:2341:43:8573", Result::Resolved, "/dev/ttyACM0", ""},
        {"/dev/ttyS0", Result::NotUsb, "/dev/ttyS0", ""},
        {"/dev/ttyUSB9", Result::NotUsb, "/dev/ttyUSB9", ""},
        {"usb:0403:6001:OTHER", Result::NoMatch, "",
         "matches none of the USB serial devices present: /dev/ttyUSB0 (0403:6001, serial A1B2C3), "
         "/dev/ttyUSB1 (1a86:7523, no serial), /dev/ttyUSB2 (1a86:7523, no serial), /dev/ttyACM0 (2341:0043, serial 8573)"},
        {"usb:1a86:7523", Result::Ambiguous, "",
         "matches 2 devices: /dev/ttyUSB1 (1a86:7523, no serial), /dev/ttyUSB2 (1a86:7523, no serial); "
         "tell them apart by serial number or name a device path"},
        {"usb:0403", Result::NoMatch, "",  // a serial number that looks like a vendor
         "matches none of the USB serial devices present: /dev/ttyUSB0 (0403:6001, serial A1B2C3), "
         "/dev/ttyUSB1 (1a86:7523, no serial), /dev/ttyUSB2 (1a86:7523, no serial), /dev/ttyACM0 (2341:0043, serial 8573)"},
        {"usb:zz:6001", Result::Malformed, "",
         "is not usb:SERIAL, usb:VVVV:PPPP or usb:VVVV:PPPP:SERIAL (VVVV, PPPP: vendor and product, hexadecimal)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PortResolution resolution = ResolvePortName(row.name, kPresent);
        EXPECT_EQ(resolution.result, row.result);
        EXPECT_EQ(resolution.device, row.device);
        EXPECT_EQ(resolution.problem, row.problem);
    }
    // With only a non-USB port present the text has its own wording, where the usual one would end
    // in an empty list.
    EXPECT_EQ(ResolvePortName("usb:A1B2C3", {{"/dev/ttyS0", {}, std::nullopt, {}}}).problem,
              "matches no device: no USB serial device is present");
}

// Vendor and product are read from interface and driver IDs as well, but the last part counts as a
// serial number only in the ID of the USB device itself. VID_04 is refused: unlike in a usb: name,
// short numbers are not filled up here.
TEST(UsbPortName, WindowsInstanceIds) {
    struct Row {
        const char* id;
        std::optional<UsbIdentity> usb;
        // False beside a set identity means that its empty serial says nothing about the adapter;
        // true with an empty serial means the adapter has none.
        bool usbDevice;
    };
    const Row rows[] = {
        {"USB\\VID_0403&PID_6001\\A1B2C3", UsbIdentity{0x0403, 0x6001, "A1B2C3"}, true},
        {"usb\\vid_0403&pid_6001\\A1B2C3", UsbIdentity{0x0403, 0x6001, "A1B2C3"}, true},
        // No serial number of its own: Windows made one up from where it is plugged in.
        {"USB\\VID_1A86&PID_7523\\5&2A8B4C3F&0&2", UsbIdentity{0x1a86, 0x7523, ""}, true},
        // An interface of a composite device, a driver's port: the serial number is the parent's.
        {"USB\\VID_2341&PID_0043&MI_00\\6&1B2C3D4E&0&0000", UsbIdentity{0x2341, 0x0043, ""}, false},
        {"FTDIBUS\\VID_0403+PID_6001+A1B2C3A\\0000", UsbIdentity{0x0403, 0x6001, ""}, false},
        {"ACPI\\PNP0501\\1", std::nullopt, false},
        {"USB\\ROOT_HUB30\\4&1A2B3C4D&0&0", std::nullopt, false},
        {"USB\\VID_04&PID_6001\\X", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const InstanceIdReading reading = ReadInstanceId(row.id);
        // Must stop the test on a mismatch: the check further down looks only at row.usb, and
        // reading.usb is dereferenced on the strength of this line.
        ASSERT_EQ(reading.usb.has_value(), row.usb.has_value());
        EXPECT_EQ(reading.usbDevice, row.usbDevice);
        if (!row.usb) continue;
        EXPECT_EQ(reading.usb->vendor, row.usb->vendor);
        EXPECT_EQ(reading.usb->product, row.usb->product);
        EXPECT_EQ(reading.usb->serial, row.usb->serial);
    }
}

}  // namespace
