// The manual pages list the options that each program's --help names, no
// more and no fewer: an option added to one and not to the other fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using OptionSet = std::set<std::string>;

std::string Join(const OptionSet& options) {
    std::string text;
    for (const std::string& option : options) text += (text.empty() ? "" : " ") + option;
    return text.empty() ? "(none)" : text;
}

OptionSet Minus(const OptionSet& a, const OptionSet& b) {
    OptionSet result;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(result, result.end()));
    return result;
}

// Every long option in a text, each up to its "=" ("--trace=all" counts as
// "--trace").
OptionSet LongOptions(const std::string& text) {
    static const std::regex option(R"((^|[^A-Za-z0-9-])(--[a-z0-9][a-z0-9-]*))");
    OptionSet found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
        found.insert((*it)[2].str());
    }
    return found;
}

std::string TrimmedStart(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : line.substr(start);
}

std::string FirstWord(const std::string& text) { return text.substr(0, text.find_first_of(" \t")); }

bool NamesProgram(const std::string& word, const std::string& program) {
    return word == program || (word.size() > program.size() && word.ends_with("/" + program));
}

// The options a --help text names: all of those on its usage lines (the one
// that starts with "usage:" and those that start with the program's name),
// and the one that begins each line of its option list. An option mentioned
// inside a description does not count: it has a line of its own, or it is
// another program's ("tr-mx8qn-l_cli --ports lists the devices").
OptionSet HelpOptions(const std::string& help, const std::string& program) {
    OptionSet found;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::string text = TrimmedStart(line);
        std::string head = text.substr(0, 6);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
        if (head == "usage:") text = TrimmedStart(text.substr(6));
        if (head == "usage:" || NamesProgram(FirstWord(text), program)) {
            found.merge(LongOptions(text));
        } else if (text.starts_with("--")) {
            found.merge(LongOptions(FirstWord(text)));
        }
    }
    return found;
}

// Roff source as text: "\-" is a minus sign, "\fB" and its kin change the font.
std::string RoffAsText(const std::string& line) {
    static const std::regex fontChange(R"(\\f(\[[^\]]*\]|\(..|.))");
    const std::string text = std::regex_replace(line, fontChange, "");
    return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// The options a manual page lists: those in the tags (the line after each
// .TP) of its OPTIONS section.
OptionSet ManualOptions(const std::string& roff) {
    OptionSet found;
    std::istringstream lines(roff);
    bool inOptions = false;
    bool tagNext = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(".SH")) {
            inOptions = TrimmedStart(line.substr(3)) == "OPTIONS";
            tagNext = false;
        } else if (inOptions && tagNext) {
            found.merge(LongOptions(RoffAsText(line)));
            tagNext = false;
        } else if (inOptions && (line == ".TP" || line.starts_with(".TP "))) {
            tagNext = true;
        }
    }
    return found;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ProgramRun {
    std::string text;  // standard output
    int status = -1;
};

ProgramRun RunWith(const std::string& path, const std::string& option) {
    ProgramRun run;
    FILE* pipe = ::popen(("'" + path + "' " + option).c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.text.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct Program {
    const char* name;
    const char* path;  // "" when this build has no such program (no window in sanitizer builds)
};

const Program kPrograms[] = {
    {"tr-mx8qn-l_tool", TRMX_TOOL_PATH},
    {"tr-mx8qn-l_cli", TRMX_CLI_PATH},
    {"tr-mx8qn-l_sim", TRMX_SIM_PATH},
};

std::string ManualPath(const Program& program) { return std::string(TRMX_MAN_DIR) + "/" + program.name + ".1"; }

TEST(ManualPages, ListTheOptionsTheirProgramsHelpNames) {
    int compared = 0;
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.name);
        if (*program.path == '\0') continue;
        const ProgramRun help = RunWith(program.path, "--help");
        ASSERT_EQ(help.status, 0) << help.text;
        const OptionSet inHelp = HelpOptions(help.text, program.name);
        const OptionSet inManual = ManualOptions(ReadFile(ManualPath(program)));
        // Two empty sets would agree: each program has options to compare.
        EXPECT_GE(inHelp.size(), 2u) << Join(inHelp);
        EXPECT_TRUE(Minus(inHelp, inManual).empty())
            << "--help names, " << ManualPath(program) << " does not list: " << Join(Minus(inHelp, inManual));
        EXPECT_TRUE(Minus(inManual, inHelp).empty())
            << ManualPath(program) << " lists, --help does not name: " << Join(Minus(inManual, inHelp));
        ++compared;
    }
    EXPECT_GE(compared, 2);
}

// The version the manual pages carry (@PROJECT_VERSION@) is the one the
// programs say; the window says it without a display.
TEST(ManualPages, ProgramsSayTheirNameAndVersion) {
    for (const Program& program : kPrograms) {
        if (*program.path == '\0') continue;
        const ProgramRun version = RunWith(program.path, "--version");
        EXPECT_EQ(version.status, 0) << program.name;
        EXPECT_EQ(version.text, std::string(program.name) + " " + TRMX_VERSION + "\n");
    }
}

TEST(ManualPages, HaveTheSectionsAUserLooksFor) {
    const char* const sections[] = {"NAME",        "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT",
                                    "EXIT STATUS", "FILES",    "EXAMPLES",    "SEE ALSO"};
    for (const Program& program : kPrograms) {
        const std::string roff = ReadFile(ManualPath(program));
        ASSERT_FALSE(roff.empty()) << ManualPath(program) << " cannot be read";
        for (const char* section : sections) {
            EXPECT_NE(roff.find(std::string("\n.SH ") + section + "\n"), std::string::npos)
                << ManualPath(program) << " has no section " << section;
        }
    }
}

// What counts as an option on each side; mentions in running text do not,
// so that a description may name another program's option.
TEST(ManualPages, OptionsCountWhereTheyAreDefined) {
    struct Row {
        const char* help;
        OptionSet options;
    };
    const Row rows[] = {
        {"Usage: /usr/bin/prog [--all] [--level=N]\n", {"--all", "--level"}},
        {"usage: prog --port P\n       prog --ports | --help\n", {"--port", "--ports", "--help"}},
        {"  --trace    every byte; --trace=all: every payload byte\n", {"--trace"}},
        {"  --list CMD the controls\n                 see --set and --req\n", {"--list"}},
        {"Ports: other-prog --ports lists them. Values as --option=value.\n", {}},
        {"  flash-read FILE    reads --size N bytes\n", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(HelpOptions(row.help, "prog"), row.options) << row.help;

    const std::string manual =
        ".SH DESCRIPTION\n.TP\n.B \\-\\-described\n"
        ".SH OPTIONS\n.SS Jobs\n.TP\n.BI flash\\-read \" FILE\"\nReads \\fB\\-\\-size\\fR bytes.\n"
        ".TP\n.BR \\-h \", \" \\-\\-help\nHelp.\n.TP\n.BI \\-\\-set \" N\" = VALUE\n.PP\nNot \\-\\-a\\-tag.\n"
        ".SH EXAMPLES\n.TP\n.B \\-\\-example\n";
    EXPECT_EQ(ManualOptions(manual), (OptionSet{"--help", "--set"}));
}

}  // namespace
