#pragma once
// The console front end as a function, for main and for the tests.
#include <ostream>
#include <string>
#include <vector>

// Runs one command as `args` say; returns the exit status.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
