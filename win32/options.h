#pragma once
// The window's command line.
#include <optional>
#include <string>
#include <vector>

namespace win32 {

struct Options {
    bool allCommands = false;  // --all-commands
    bool help = false;         // --help
};

// The options, or nothing with `error` set for an argument it does not know.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error);
std::string Usage(const std::string& program);

}  // namespace win32
