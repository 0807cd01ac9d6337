#pragma once
// The test seam of each transport for a receive event that the
// driver loses (Transport::LoseNextReceiveEvent): a driver whose event
// fired before the wait was armed again, or whose completion of the wait
// went missing, holds bytes that no event announces.
//
// Armed from any thread; the rest is the monitor thread's. The transport asks
// Lose at each receive event it is about to report, and StillLost before
// each wait, with the count its driver holds (asked only while it matters,
// so that a port without the seam armed pays nothing for it).
#include <atomic>
#include <cstdint>

class LostReceiveEvent {
public:
    void Arm() {
        m_armedWaitBegun.store(false);
        m_armed.store(true);
    }
    // True once an event has been lost.
    bool Happened() const { return m_happened.load(); }
    // True once a wait has begun with the seam armed: the monitor found
    // nothing held, so bytes sent from then on come as that wait's event.
    bool ArmedWaitBegun() const { return m_armedWaitBegun.load(); }

    // At the start of a wait of `ms`: its limit. An armed seam holds the
    // wait until an event or a wake, so that the next bytes are sure to
    // come as the event it loses rather than to a look at the count after
    // the wait ran out.
    uint32_t WaitLimit(uint32_t ms) {
        if (!m_armed.load()) return ms;
        m_armedWaitBegun.store(true);
        return UINT32_MAX;  // no limit on either host
    }

    // At a receive event: true when this one is the one to lose. `held`
    // gives the driver's count, which raises no event again until it changes.
    template <class Count>
    bool Lose(Count held) {
        if (!m_armed.exchange(false)) return false;
        m_held = held();
        m_holding = true;
        m_happened.store(true);
        return true;
    }

    // Before a wait: true while the driver holds just what it held when the
    // event was lost, for which it raises none; a changed count ends that.
    template <class Count>
    bool StillLost(Count held) {
        if (m_holding && held() != m_held) m_holding = false;
        return m_holding;
    }

private:
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_happened{false};
    std::atomic<bool> m_armedWaitBegun{false};
    bool m_holding = false;
    uint32_t m_held = 0;
};
