#pragma once
// Reads one command line (without its CR) into its parts. Pure.
//
//   <mark><id> <code>[ <arg>...]    mark "!" (Set) or "?" (Req)
//   N                               the communication check
//
// Arguments are separated by single spaces; an empty field between two
// spaces is an empty argument, as the tool sends it for an empty edit.
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class Mode { Set, Req };

struct CommandLine {
    enum class Kind {
        Command,    // mark, ID, space and a code
        CommCheck,  // "N"
        Empty,      // nothing before the CR
        Malformed,  // mark and ID, but no space or no code after them
        Unframed,   // does not begin with a mark
    };
    Kind kind = Kind::Unframed;
    Mode mode = Mode::Set;
    char id = 0;  // Command and Malformed
    std::string code;
    std::vector<std::string> args;
};

CommandLine ParseCommandLine(std::string_view line);

}  // namespace sim
