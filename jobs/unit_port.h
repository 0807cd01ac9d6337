#pragma once
// A unit's port as a job names, finds and opens it.
#include <string>

#include "link/line_observer.h"

class UnitSession;

// `observer` as the line's observer while the object lives (a port takes
// the observer in place when it opens).
class ScopedTrace {
public:
    explicit ScopedTrace(LineObserver& observer) : m_previous(SetLineObserver(&observer)) {}
    ~ScopedTrace() { SetLineObserver(m_previous); }
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;

private:
    LineObserver* m_previous;
};

// The device a port name stands for: COMn mapped, a usb: name resolved, a
// path as it is.
std::string PortDevice(const std::string& port);

// "0403:6001 A10K1ABC" for a USB adapter present at `device`, else "".
std::string UsbIdentityOf(const std::string& device);

// Why `port` cannot be opened, where the system says more than the error
// box; "" when it says nothing more.
std::string PortProblemText(const std::string& port);

// Opens `port` (COMn or a device path) for `session`, with `trace` as its
// line's observer when there is one (several units may open theirs at once).
bool OpenUnitPort(UnitSession& session, const std::string& port, LineObserver* trace);
