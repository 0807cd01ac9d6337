// What the port backend does alike on every host.
#include "link/port_backend.h"

PortError PortBackend::EventCame(uint32_t ms, PortWait* outcome) {
    if (m_lostEvent.Lose([this] { return ReceiveCount(); })) return WaitAfterLostEvent(ms, outcome);
    *outcome = PortWait::Event;
    return kPortOk;
}
