#pragma once
// What a console program needs of its host: its arguments as UTF-8 and
// whether its output goes to a terminal.
#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name, in UTF-8 (Windows hands main()
// its ANSI code page: they are taken from the wide command line instead).
// Also sets up the console for UTF-8 output where the host needs it.
std::vector<std::string> ProgramArguments(int argc, char** argv);
// Whether standard output (1) or standard error (2) is a terminal or console.
bool IsTerminal(int stream);

}  // namespace platform
