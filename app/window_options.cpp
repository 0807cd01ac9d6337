/*
 * Turns the window program's arguments into flags and builds its usage and version texts. Parsing
 * prints nothing and acts on nothing: it hands back the flags, or an error text for the caller to
 * show. The two text functions do not depend on the parsing.
 */
#include "app/window_options.h"

#include "res/version.h"
#include "toolkit/dialog.h"

std::optional<WindowOptions> ParseWindowOptions(const std::vector<std::string>& arguments, std::string& error) {
    WindowOptions options;
    for (const std::string& argument : arguments) {
        if (argument == "--all-commands") {
            options.allCommands = true;
        } else if (argument == "--help" || argument == "-h" || argument == "/?") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else {
            // The first unknown argument ends the parse and drops the flags already set, so the
            // program's own name must not be in the list. Repeating a known argument changes
            // nothing.
            error = "unknown argument: " + argument;
            return std::nullopt;
        }
    }
    return options;
}

std::string WindowUsage(const std::string& program, std::string_view portsParagraph) {
    return "Usage: " + program + " [--all-commands] [--help] [--version]\n"
           "Sets up a TR-MX8QN-L unit over a serial line: choose the COM port, then the command.\n"
           "\n"
           "  --all-commands  enable the command list, Set/Req and Clear (and the flash page's\n"
           "                  read-back file), so that every command and mode can be run;\n"
           "                  without it the window offers the flash write in Set mode only\n"
           "  --help          show this text\n"
           "  --version       show the program's name and version\n"
           "\n" +
           std::string(portsParagraph);
}

std::string WindowVersion() { return std::string(toolkit::kAppTitle) + " " + std::string(res::kVersion) + "\n"; }
