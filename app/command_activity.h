#pragma once
// While a command waits on the line or moves a payload, the front end stays
// alive (the window redraws and answers the desktop) and a request to end
// the program gives the wait up. Installed by the main window around each
// command; what the operator may not do meanwhile is refused as during any
// pump.
#include "link/link_activity.h"
#include "link/serial_link.h"
#include "platform/termination.h"
#include "toolkit/frontend.h"

class CommandActivity final : public LinkActivity {
public:
    bool OnLinkActivity(uint32_t /*moved*/) override {
        if (platform::PendingTermination() != 0) return false;
        toolkit::CurrentFrontend().KeepAlive();
        return platform::PendingTermination() == 0;
    }
};

// Installs `activity` on `link` for the life of the object.
class ScopedActivity {
public:
    ScopedActivity(SerialLink& link, LinkActivity* activity) : m_link(link), m_previous(link.SetActivity(activity)) {}
    ~ScopedActivity() { m_link.SetActivity(m_previous); }
    ScopedActivity(const ScopedActivity&) = delete;
    ScopedActivity& operator=(const ScopedActivity&) = delete;

private:
    SerialLink& m_link;
    LinkActivity* m_previous;
};
