/*
 * Sorts a line into its kind through a chain of early returns; only a line that passes them all is
 * split into code and arguments.
 */
#include "sim/command_line.h"

namespace sim {
namespace {

// Keeps empty fields: "A  B" gives "A", "" and "B". Even an empty text yields one field, so the
// caller may take front() unchecked.
std::vector<std::string> SplitFields(std::string_view text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t space = text.find(' ', start);
        if (space == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            return fields;
        }
        fields.emplace_back(text.substr(start, space - start));
        start = space + 1;
    }
}

}  // namespace

CommandLine ParseCommandLine(std::string_view line) {
    CommandLine result;
    if (line.empty()) {
        result.kind = CommandLine::Kind::Empty;
        return result;
    }
    if (line == "N") {
        result.kind = CommandLine::Kind::CommCheck;
        return result;
    }
    if ((line[0] != '!' && line[0] != '?') || line.size() < 2) {
        result.kind = CommandLine::Kind::Unframed;
        return result;
    }
    result.mode = line[0] == '!' ? Mode::Set : Mode::Req;
    result.id = line[1];
    // The length test must come first, as it guards line[2] and line[3]. A second space there
    // would mean an empty code.
    if (line.size() < 4 || line[2] != ' ' || line[3] == ' ') {
        result.kind = CommandLine::Kind::Malformed;
        return result;
    }
    std::vector<std::string> fields = SplitFields(line.substr(3));
    result.kind = CommandLine::Kind::Command;
    result.code = std::move(fields.front());
    result.args.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
    return result;
}

}  // namespace sim
