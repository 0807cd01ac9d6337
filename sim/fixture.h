#pragma once
// The fixture the unit sits on. The line stays while units are taken away
// and put in, as on a production line where the adapter stays plugged in.
// Every unit put in is new, as the program's first one was at its start:
// the ID given, default settings and tables, no block on its way, and a
// flash erased to FF. The unit's faults given at start belong to every unit,
// or with --fault-unit N to the N-th alone; each unit counts its own command
// lines for --fault-on and spends its own --bad-cell-once.
#include <optional>
#include <string>

#include "sim/options.h"
#include "sim/unit.h"

namespace sim {

class FlashStore;

class Fixture {
public:
    // Unit 1 is on the fixture from the start unless the options say
    // --absent; it finds the flash file as it is (kept between runs).
    // `flash` may be null: the units then have no flash.
    Fixture(const Options& options, FlashStore* flash);

    bool Present() const { return m_unit.has_value(); }
    // The unit on the fixture; only while Present().
    Unit& CurrentUnit() { return *m_unit; }
    // The unit on the fixture, or the last one there, counted from 1 (0: none yet).
    unsigned UnitNumber() const { return m_number; }
    // The faults of the unit on the fixture: those given at start, or none.
    const FaultSettings& Faults() const { return m_faults; }

    // The unit goes, with whatever it was in the middle of.
    void TakeAway();
    // A new unit, in place of the one there if any. false with a reason when
    // its flash could not be erased; the unit is in all the same.
    bool PutIn(std::string* error);

private:
    void Install();

    const Options& m_options;
    FlashStore* m_flash;
    std::optional<Unit> m_unit;
    unsigned m_number = 0;
    FaultSettings m_faults;
};

}  // namespace sim
