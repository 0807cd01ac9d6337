#pragma once
// The console front end as a function, for main and for the tests.
#include <ostream>
#include <string>
#include <vector>

#include "cli/presenters/console_frontend.h"

// Runs one command or job as `args` say; returns the exit status.
int RunCli(const std::vector<std::string>& args, const ConsoleStreams& console);
// The same with neither stream a terminal.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
