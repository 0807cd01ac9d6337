#pragma once
// A station's slot: one port whose fixture takes unit after unit. It waits
// for a unit to answer, has the station run the job on it in the open
// session, tells how that went, waits for the unit to be taken away, and
// goes round again: until the station is asked to end, its units are all
// given out, or the slot's units fail too often in a row.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "jobs/station_view.h"

class UnitSession;

struct SlotValues {
    char id = '1';
    uint32_t askEveryMs = 1000;    // how often the fixture is asked who is there
    uint32_t leaveAfterMs = 3000;  // no answer for this long: the unit has left
    uint32_t maxFailures = 3;      // units failing in a row that stop the slot
    bool requireSerial = false;    // a unit starts only once its serial was scanned
};

// The units the whole station may still start (--count), shared by its
// slots on their threads.
class UnitBudget {
public:
    explicit UnitBudget(uint32_t limit) : m_limit(limit) {}  // 0: no limit
    // One more unit may start; false once the limit is given out.
    bool Claim();
    bool Spent() const { return m_limit != 0 && m_claimed.load() >= m_limit; }

private:
    const uint32_t m_limit;
    std::atomic<uint32_t> m_claimed{0};
};

// One unit's stay on the fixture, as its records keep it.
struct UnitStay {
    std::string slot;  // the slot's port as given
    uint32_t unit = 0;  // in the slot, from 1
    std::string serial;
    std::string arrival;  // UTC, as UtcNow
    std::string start;
    std::string end;
    std::string leave;  // "" while it has not left (the station ended first)
};

// How a unit's job ended.
struct UnitVerdict {
    int status = 2;      // the job's exit status
    std::string reason;  // why it failed; "" when it passed
};

// What the slot asks of the station that runs it, from the slot's thread.
class SlotHost {
public:
    virtual ~SlotHost() = default;
    // The slot has changed.
    virtual void Show(const SlotView& view) = 0;
    // A line the slot says about its port ("connected again").
    virtual void Note(const std::string& text) = 0;
    // The serial scanned for the slot's next unit, when one was.
    virtual std::optional<std::string> TakeSerial() = 0;
    // Runs the job on the unit in the open session; `working` is the
    // slot as it shows the unit now (for its readings).
    virtual UnitVerdict RunUnit(UnitSession& session, const UnitStay& stay, const SlotView& working) = 0;
    // The unit's stay is over: it left, or the station ends with it on the fixture.
    virtual void UnitDone(const UnitStay& stay, const UnitVerdict& verdict) = 0;
};

// Runs the slot on `session` (open) until it ends; the slot as it ended.
SlotView RunSlot(const std::string& port, const SlotValues& values, UnitSession& session, UnitBudget& budget,
                 SlotHost& host);

// The words a slot that stopped itself says ("3 failures in a row; check the fixture").
std::string FailuresInRowText(uint32_t failures);
