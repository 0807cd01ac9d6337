#pragma once
// One image into several units at once. The application object, its link
// and its pages are one per process (the dialog layer's application and
// front end are process-wide), so each unit gets a process of its own: the
// program itself with one --port, reporting progress and outcome on a
// status descriptor. This process draws one progress line per port, passes
// on each unit's log prefixed with its port, and ends with a table.
#include <string>

#include "cli/cli_options.h"
#include "cli/console_frontend.h"

// `program`: the path of this program, started once per port.
// Returns 0 when every unit succeeded, else the highest exit status of
// the units (128 + n when a signal ended the run).
int RunParallelWrite(const CliOptions& options, const std::string& program, const ConsoleStreams& console);
