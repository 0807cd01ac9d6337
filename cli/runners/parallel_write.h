#pragma once
// One image into several units at once, in threads of this process: each
// unit is a flash job of its own on its own unit session, telling its log,
// its errors and its progress to this run, which passes on each unit's
// lines prefixed with its port, draws one progress line per port on a
// terminal, and ends with a table.
#include "cli/options/cli_options.h"
#include "cli/presenters/console_frontend.h"

// Returns 0 when every unit succeeded, else the highest exit status of the
// units (128 + n when a signal ended the run).
int RunParallelWrite(const CliOptions& options, const ConsoleStreams& console);

struct Recipe;

// The same for a recipe: each unit runs it in a session of its own; the
// table says how far each got (steps done of the recipe's).
int RunParallelRecipe(const CliOptions& options, const Recipe& recipe, const ConsoleStreams& console);
