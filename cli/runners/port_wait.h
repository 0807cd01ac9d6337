#pragma once
// Before a job opens any port: each port it names is there, a usb: name
// (given, or what a COMn is mapped to) standing for exactly one device.
// --wait SECONDS gives the ports that long to appear (a unit's adapter being
// plugged in), looked for every 250 ms on the program's clock, until a
// signal (Ctrl+C) ends the wait. A port over the network (tcp://...) is
// there once its server accepts a connection (network_port_look.h); each
// look is one connect, within the connect's own limit. Without --wait only
// usb: names are looked at: any other port that is not there is the open's
// to report, as ever.
#include <cstdint>
#include <optional>

#include "cli/options/cli_options.h"
#include "cli/presenters/console_frontend.h"

inline constexpr uint32_t kPortLookIntervalMs = 250;

// Nothing when the job may start. Else its exit status, its reason said in
// one line on standard error: 2 for a usb: name that stands for several
// devices or is no usb: name at all, or a network port's name that is not of
// its form (at once: waiting does not mend these), for
// a port not there (at once without --wait, else once the time is up);
// 128 + the signal's number when one ended the wait.
std::optional<int> AwaitPorts(const CliOptions& options, const ConsoleStreams& console);
