#pragma once
// The command through the window's pages (--command CMD [--set N=VALUE]...),
// run as Execute in the window runs it, on the one port of the options.
#include "cli/options/cli_options.h"
#include "cli/presenters/console_frontend.h"

// Returns the exit status, from the command's outcome.
int RunCommandJob(const CliOptions& options, const ConsoleStreams& console);
