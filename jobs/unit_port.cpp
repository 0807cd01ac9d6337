/*
 * Turns a port's name into a device, a USB identity or a problem text, and opens it for a session;
 * a name that reads as COMn goes through the COM mapping, any other is taken as a device name.
 */
#include "jobs/unit_port.h"

#include <mutex>

#include "app/unit_session.h"
#include "link/com_ports.h"
#include "link/usb_ports.h"

std::string PortDevice(const std::string& port) {
    const int number = ComPortNumberOf(port);
    return number > 0 ? ComDeviceName(number) : ResolvedDevice(port);
}

std::string UsbIdentityOf(const std::string& device) {
    const std::string canonical = CanonicalPath(device);
    for (const SerialDevice& present : SerialDevicesPresent()) {
        // Both sides have their links resolved, so a by-id name finds the adapter listed as
        // /dev/ttyUSB0.
        if (!present.usb || CanonicalPath(present.path) != canonical) continue;
        std::string identity = VendorProductText(*present.usb);
        if (!present.usb->serial.empty()) identity += ' ';
        return identity + present.usb->serial;
    }
    return {};
}

std::string PortProblemText(const std::string& port) {
    return DescribePortProblem(PortDevice(port), ComPortNumberOf(port));
}

bool OpenUnitPort(UnitSession& session, const std::string& port, LineObserver* trace) {
    const int number = ComPortNumberOf(port);
    const int portNumber = number > 0 ? number : 1;
    const std::string device = number > 0 ? std::string() : port;
    if (trace == nullptr) return session.Open(portNumber, device) == kPortOk;
    // A port takes the line's observer when it opens: with several units at
    // once, each puts its own trace in place for its port's opening only.
    static std::mutex opening;
    // Declared before the trace so that it is released after the old observer is back; otherwise
    // another traced opening could save this trace as its previous one.
    const std::lock_guard<std::mutex> hold(opening);
    const ScopedTrace scoped(*trace);
    return session.Open(portNumber, device) == kPortOk;
}
