#pragma once
// The window's command line, the same on every host; only the paragraph on
// how COM ports are found differs from one host to the other.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct WindowOptions {
    bool allCommands = false;  // --all-commands
    bool help = false;         // --help
    bool version = false;      // --version
};

// The options, or nothing with `error` set for an argument it does not know.
// "/?" asks for help too, as Windows programs are used to.
std::optional<WindowOptions> ParseWindowOptions(const std::vector<std::string>& arguments, std::string& error);
// The usage text, ending with the host's paragraph on COM ports.
std::string WindowUsage(const std::string& program, std::string_view portsParagraph);
// What --version prints: "tr-mx8qn-l_tool <version>" and a line end.
std::string WindowVersion();
