#pragma once
// The station: each port a slot whose fixture takes unit after unit, each
// unit given the same job (a flash write or a recipe) in the slot's open
// session, on a thread per slot; this thread shows the slots (a board on
// a terminal, event lines elsewhere), files each unit's record, and ends
// with a summary per slot.
#include "cli/options/cli_options.h"
#include "cli/presenters/console_frontend.h"

struct Recipe;

// The options of the job each unit of `station` gets, as on one port:
// the station's own words taken out (so that the command a stopped unit
// prints goes on with that unit alone).
CliOptions UnitJobOptions(const CliOptions& station);

// Runs the station until Ctrl+C/SIGTERM (128 + n), its --count of units,
// or every slot stopped. 0 when every unit passed and no slot stopped, 1
// when a unit failed or a slot stopped itself, 2 when a slot's port could
// not be opened. `unit` is UnitJobOptions(station), checked; `recipe` the
// checked recipe of a run, else nullptr.
int RunStation(const CliOptions& station, const CliOptions& unit, const Recipe* recipe, const ConsoleStreams& console);
