#pragma once
// One unit on one port: the port with its monitor thread, the receive ring
// and the link operations on it (the PortLink), and the execute lock that
// admits one command at a time. Whoever talks to a unit is handed its
// session: the window's application owns one, the console one per port.
#include "app/execute_lock.h"
#include "link/port_link.h"

class UnitSession : public PortLink {
public:
    ExecuteLock m_executeLock;
};
