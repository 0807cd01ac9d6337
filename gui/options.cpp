#include "gui/options.h"

namespace gui {

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error) {
    Options options;
    for (const std::string& argument : arguments) {
        if (argument == "--all-commands") {
            options.allCommands = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else {
            error = "unknown argument: " + argument;
            return std::nullopt;
        }
    }
    return options;
}

std::string Usage(const std::string& program) {
    return "Usage: " + program + " [--all-commands] [--help]\n"
           "Sets up a TR-MX8QN-L unit over a serial line: choose the COM port, then the command.\n"
           "\n"
           "  --all-commands  enable the command list, Set/Req and Clear (and the flash page's\n"
           "                  read-back file), so that every command and mode can be run;\n"
           "                  without it the window offers the flash write in Set mode only\n"
           "  --help          show this text\n"
           "\n"
           "COMn is the device the environment variable TRMX_COM<n> names (for example\n"
           "TRMX_COM1=/dev/ttyUSB0), else the one the ports file maps it to, else /dev/ttyS<n-1>.\n"
           "Ports file: $XDG_CONFIG_HOME/tr-mx8qn-l_tool/ports (default ~/.config/...), lines\n"
           "such as COM3=/dev/serial/by-id/usb-...; tr-mx8qn-l_cli --ports lists the devices.\n"
           "TRMX_DEBUG=1 writes the developer's debug output to standard error.\n";
}

}  // namespace gui
