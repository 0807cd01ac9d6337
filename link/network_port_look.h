#pragma once
// Whether a port over the network (a name of the form SCHEME://...) is there
// now: its server accepts a connection. Looked at by connecting as the port
// itself would (the transport its name chooses, with its time limit) and
// closing again at once; nothing is sent on a raw connection. This is what a
// wait for such a port asks each round: a server that refuses, or a host
// that does not answer or is not known (yet), is "not there yet"; a name no
// transport serves is wrong at once and for good.
#include <string>

struct NetworkPortLook {
    enum class Result { Accepts, NotYet, Refused };
    Result result = Result::Accepts;
    // NotYet: why the connect failed ("tcp://lab-7:4001: cannot connect
    // (Connection refused)"); Refused: why the name is not one it can use.
    std::string problem;
};

// True for a name of the form SCHEME://..., which no file or device path is.
bool IsNetworkPortName(const std::string& device);

// Connects to `device` (a network port's name) and closes again.
NetworkPortLook LookAtNetworkPort(const std::string& device);
