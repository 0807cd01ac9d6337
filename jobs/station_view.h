#pragma once
// What a station's slot is doing, as plain values: the slot loop tells it
// whenever it changes (and with each reading of a transfer), a front end
// shows it (a line per slot on a terminal, an event line elsewhere, the
// summary table at the end).
#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/transfer_progress.h"

enum class SlotState {
    Waiting,        // for a unit to answer on the fixture
    WaitingSerial,  // a unit answers; its serial is to be scanned first (--require-serial)
    Working,        // the job runs on the unit
    Passed,         // the job ended well; the unit is still on the fixture
    Failed,         // the job failed (`reason`); the unit is still on the fixture
    Stopped,        // the slot gave up (`reason`) and runs no more units
};

struct SlotView {
    std::string port;   // the slot's port as given
    uint32_t unit = 0;  // the unit in the slot now or last, from 1; 0 before the first
    SlotState state = SlotState::Waiting;
    std::string serial;  // the unit's serial, when one was scanned for it
    // While working: the transfer's latest reading (a flash job); nothing
    // before the first or for a job without one.
    std::optional<toolkit::TransferProgress> progress;
    // Failed: why ("failed at piece 2/4 (refused by the unit)"); Stopped:
    // why ("3 failures in a row; check the fixture").
    std::string reason;
    uint32_t passed = 0;
    uint32_t failed = 0;
    // The seconds of the units' jobs in this slot so far, from the unit's
    // start to its end, for the mean time per unit.
    double workSeconds = 0;
    // Of the last unit's job, once it ended.
    double lastSeconds = 0;
};

// "waiting", "working", "PASS", "FAIL", "remove the unit", "stopped", ...
// is the front end's to word.
