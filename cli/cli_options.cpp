#include "cli/cli_options.h"

#include <cctype>
#include <charconv>

#include "app/catalogue.h"

namespace {

bool ParseInt(const std::string& text, int* value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end && !text.empty();
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool ParseSetting(const std::string& text, ControlSetting* setting) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || !ParseInt(text.substr(0, equals), &setting->control)) return false;
    setting->value = text.substr(equals + 1);
    return true;
}

}  // namespace

int CommandIndex(const std::string& text) {
    int index = -1;
    if (ParseInt(text, &index)) return index >= 0 && index < kCommandCount ? index : -1;
    if (Upper(text) == "DEBUG") return kCommandCount - 1;
    const auto& catalogue = Catalogue();
    for (int i = 0; i < kCommandCount; ++i) {
        if (!catalogue[static_cast<size_t>(i)].code.empty() && Upper(text) == catalogue[static_cast<size_t>(i)].code) {
            return i;
        }
    }
    return -1;
}

int ComPortNumber(const std::string& text) {
    int number = 0;
    if (text.size() < 4 || Upper(text.substr(0, 3)) != "COM" || !ParseInt(text.substr(3), &number)) return 0;
    return number >= 1 && number <= 16 ? number : 0;
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error) {
    CliOptions options;
    auto fail = [error](std::string reason) {
        *error = std::move(reason);
        return std::nullopt;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--list") {
            options.list = true;
            // An optional command follows: the page whose controls to show.
            if (hasValue && args[i + 1].rfind('-', 0) != 0) {
                const std::string& value = args[++i];
                options.command = CommandIndex(value);
                if (options.command < 0) return fail("unknown command: " + value);
            }
        } else if (arg == "--req") {
            options.req = true;
        } else if (arg == "--port" || arg == "--id" || arg == "--command" || arg == "--set") {
            if (!hasValue) return fail(arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == "--port") {
                options.port = value;
            } else if (arg == "--id") {
                if (value.size() != 1) return fail("--id takes one character: " + value);
                options.id = value[0];
            } else if (arg == "--command") {
                options.command = CommandIndex(value);
                if (options.command < 0) return fail("unknown command: " + value);
            } else {
                ControlSetting setting;
                if (!ParseSetting(value, &setting)) return fail("--set takes N=VALUE: " + value);
                options.settings.push_back(setting);
            }
        } else {
            return fail("unknown option: " + arg);
        }
    }
    if (options.help || options.list) return options;
    if (options.port.empty()) return fail("--port is required");
    if (options.command < 0) return fail("--command is required");
    return options;
}

const char* CliUsage() {
    return "usage: tr-mx8qn-l_cli --port PORT [--id C] [--req] --command CMD [--set N=VALUE]...\n"
           "       tr-mx8qn-l_cli --list [CMD] | --help\n"
           "\n"
           "Runs one command of the TR-MX8QN-L service tool, as Execute in its window would.\n"
           "  --port PORT    COM1..COM16 (/dev/ttyS<n-1>, or the device in TRMX_COM<n>) or a device path\n"
           "  --id C         the unit's ID character, 0-9 A-F a-f (default 1)\n"
           "  --req          Req mode (default Set)\n"
           "  --command CMD  catalogue index 0..32, a command code (IA1, IFL, ...) or debug\n"
           "  --set N=VALUE  before Execute, set control N of the command's page:\n"
           "                   drop-down list: the entry whose text is VALUE (#k: index k)\n"
           "                   edit: its text, as typing would\n"
           "                   up-down control: its position, as its arrows would\n"
           "  --list         the commands with their indices, codes and labels\n"
           "  --list CMD     the controls of that command's page, one a line: number, kind,\n"
           "                 label, entries or range, start value, and whether the line\n"
           "                 sends it in Set, in Req or in both (\"Set, Req\")\n"
           "\n"
           "Each log line goes to standard output as the command writes it; an error box\n"
           "goes to standard error.\n"
           "Exit status: 0 the command ran to its end; 1 it logged \"Receive error.\",\n"
           "\"Response error.\" or \"Data send error.\"; 2 an error box, a port that cannot\n"
           "be opened, or bad usage.\n";
}
