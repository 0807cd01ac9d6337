/*
 * Decides whether a job may start by looking at its ports in rounds. Each round classes every port
 * as there, absent or refused, and AwaitPorts acts on the whole set: a refusal ends it at once, an
 * absence ends it or leads to a sleep and another round. Nothing carries over between rounds but
 * the start tick and whether the wait was announced, so a port found earlier is looked at again
 * and must still be there in the round that succeeds.
 */
#include "cli/runners/port_wait.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/presenters/console_reports.h"
#include "link/com_ports.h"
#include "link/network_port_look.h"
#include "link/usb_ports.h"
#include "platform/termination.h"
#include "platform/tick.h"

namespace {

enum class Presence { There, Absent, Refused };

struct PortLook {
    // There is the default, so the looks below return {} for a port that raises no objection.
    Presence presence = Presence::There;
    std::string problem;  // Absent, Refused: in words, naming the port
};

// The devices present, looked for once a round and only when a usb: name asks.
class Round {
public:
    const std::vector<SerialDevice>& Present() {
        // An empty list still counts as looked for, so several usb: names in one round share one
        // search even when it finds nothing.
        if (!m_present) m_present = SerialDevicesPresent();
        return *m_present;
    }

private:
    std::optional<std::vector<SerialDevice>> m_present;
};

// A port over the network is there once its server accepts a connection.
PortLook LookAtServer(const std::string& device, int number) {
    const NetworkPortLook look = LookAtNetworkPort(device);
    const std::string named = number > 0 ? "COM" + std::to_string(number) + ": " + look.problem : look.problem;
    switch (look.result) {
    case NetworkPortLook::Result::Accepts:
        return {};
    case NetworkPortLook::Result::NotYet:
        return {Presence::Absent, named};
    case NetworkPortLook::Result::Refused:
        break;
    }
    return {Presence::Refused, named};
}

// A COMn name is first replaced by the device it is mapped to, and that device's form picks the
// check. Without waiting, network and plain device names pass unlooked at.
PortLook LookAt(const std::string& port, bool waiting, Round& round) {
    const int number = ComPortNumber(port);
    const std::string device = number > 0 ? MapComPort(number).device : port;
    using Result = PortResolution::Result;
    if (IsNetworkPortName(device)) return waiting ? LookAtServer(device, number) : PortLook{};
    if (!IsUsbPortName(device)) {
        if (!waiting || PortDevicePresent(device)) return {};
        return {Presence::Absent, AbsentPortText(device, number)};
    }
    const PortResolution resolution = ResolvePortName(device, round.Present());
    if (resolution.result == Result::Resolved) return {};
    // Only NoMatch can be mended by plugging something in; any other failure to resolve is
    // refused.
    return {resolution.result == Result::NoMatch ? Presence::Absent : Presence::Refused,
            PortNamedAs(device, number) + " " + resolution.problem};
}

std::string Problems(const std::vector<PortLook>& looks, Presence presence) {
    std::string text;
    for (const PortLook& look : looks) {
        if (look.presence == presence) text += (text.empty() ? "" : "; ") + look.problem;
    }
    return text;
}

std::string AbsentNames(const std::vector<std::string>& ports, const std::vector<PortLook>& looks) {
    std::string text;
    for (size_t i = 0; i < ports.size(); ++i) {
        // looks[i] belongs to ports[i], so looks must hold one entry per port in the same order.
        if (looks[i].presence == Presence::Absent) text += (text.empty() ? "" : ", ") + ports[i];
    }
    return text;
}

}  // namespace

std::optional<int> AwaitPorts(const CliOptions& options, const ConsoleStreams& console) {
    const auto say = [&console](const std::string& text) { console.err << kProgram << OneLine(text) << '\n' << std::flush; };
    const bool waiting = options.waitSeconds > 0;
    const uint32_t limitMs = options.waitSeconds * 1000;
    const std::string limitText = std::to_string(options.waitSeconds) + " s";
    const uint32_t start = platform::GetTickCount();
    bool announced = false;
    for (;;) {
        Round round;
        std::vector<PortLook> looks;
        for (const std::string& port : options.ports) looks.push_back(LookAt(port, waiting, round));
        // Refusals come before absences: waiting for one port is pointless when another can never
        // pass.
        if (const std::string refused = Problems(looks, Presence::Refused); !refused.empty()) {
            say(refused);
            return 2;
        }
        const std::string absent = Problems(looks, Presence::Absent);
        if (absent.empty()) return std::nullopt;
        if (!waiting) {
            say(absent);
            return 2;
        }
        if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
            say("stopped by " + platform::TerminationName(signalNumber) + " while waiting for " + AbsentNames(options.ports, looks));
            return platform::TerminationStatus(signalNumber);
        }
        const uint32_t waited = platform::TicksSince(start, platform::GetTickCount());
        if (waited >= limitMs) {
            say("not there after waiting " + limitText + ": " + absent);
            return 2;
        }
        if (!announced) {
            say("waiting up to " + limitText + " for " + AbsentNames(options.ports, looks));
            announced = true;
        }
        // waited is below limitMs here, so the subtraction cannot wrap. With a limit of 1000 ms
        // and 900 waited, it sleeps 100 rather than 250, and one last look follows at the limit.
        platform::Sleep(std::min(kPortLookIntervalMs, limitMs - waited));
    }
}
