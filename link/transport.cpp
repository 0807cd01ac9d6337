// What every transport does alike: the test seam's lost receive event.
#include "link/transport.h"

PortError Transport::EventCame(uint32_t ms, PortWait* outcome) {
    if (m_lostEvent.Lose([this] { return ReceiveCount(); })) return WaitAfterLostEvent(ms, outcome);
    *outcome = PortWait::Event;
    return kPortOk;
}

PortError Transport::WaitAfterLostEvent(uint32_t ms, PortWait* outcome) {
    bool woken = false;
    const PortError error = WaitForWake(ms, &woken);
    *outcome = woken ? PortWait::Woken : PortWait::TimedOut;
    return error;
}
