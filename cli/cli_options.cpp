/*
 * Turns a list of command-line arguments into a filled CliOptions, or into a reason why they are
 * refused. ParseCliOptions walks the arguments once: options are looked up in two tables whose
 * handlers write straight into the options, and other words go to TakeWord, which picks the job
 * and then its file. After the walk, one check function per kind of call decides which options are
 * missing or do not go together. Those checks read a field's empty, zero or negative value as "not
 * given", so handlers refuse such values where a user could otherwise pass them, or set a separate
 * flag.
 */
#include "cli/cli_options.h"

#include <cctype>
#include <charconv>
#include <functional>
#include <map>

#include "cli/snapshot_command.h"
#include "link/com_ports.h"
#include "platform/text.h"
#include "res/commands.h"

namespace {

// Succeeds only when the whole text is one decimal number that fits T. from_chars skips no blanks,
// takes no plus sign and ignores the locale; comparing ptr with end is what refuses a tail. On
// overflow or without digits *value stays as it was, but "10zz" stores 10 and still returns false,
// so a caller must not use *value after a failure.
template <class T>
bool ParseNumber(const std::string& text, T* value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// The step through unsigned char matters: toupper has undefined behaviour for negative values,
// which a plain char holds for bytes above 127 where char is signed.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The limits below are used both for the test and for the text of the refusal, so the two cannot
// drift apart. The usage text at the end repeats some of them by hand.
constexpr uint32_t kMostRetries = 100;
constexpr uint32_t kLongestStallLimit = 512;  // a piece's own limit
// In seconds, so one whole day.
constexpr uint32_t kLongestWait = 86400;

// Decimal digits only (no sign, no blanks), at most `most`.
bool ParseCount(const std::string& text, uint32_t* value, uint32_t most) {
    // The order of the tests matters: *value is compared with `most` only once ParseNumber has
    // stored something. With most = 100, "101" is stored and then refused, while "4294967296"
    // overflows 32 bits and is refused with *value untouched.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    return digits && ParseNumber(text, value) && *value <= most;
}

// Splits at the first '=', so the value may itself hold '=' or be empty: "1000=#1" gives control
// 1000 and value "#1", "5=a=b" gives control 5 and value "a=b". A missing '=' or a left side that
// is not entirely a number is refused. The value is not judged here.
bool ParseSetting(const std::string& text, ControlSetting* setting) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || !ParseNumber(text.substr(0, equals), &setting->control)) return false;
    setting->value = text.substr(equals + 1);
    return true;
}

// Each option that takes a value: what it does with it; "" when the value
// is fine, else the reason.
using ValueOption = std::function<std::string(CliOptions&, const std::string& value)>;

// The table is built on the first call and lives until the program ends, so references and
// iterators into it stay valid. A handler may store a value before it refuses it; this does no
// harm because ParseCliOptions drops the whole CliOptions on any refusal. Except for --port and
// --set, which collect, a repeated option overwrites the earlier value.
const std::map<std::string, ValueOption>& ValueOptions() {
    static const std::map<std::string, ValueOption> table = {
        {"--port",
         [](CliOptions& o, const std::string& v) {
             // An unset variable in a script must not fall back to some port.
             if (v.find_first_not_of(" \t") == std::string::npos) {
                 // The quotes around the value let an empty or blank one be seen in the message.
                 return "--port takes COMn, a device path or usb:..., not '" + v + "'";
             }
             // Each --port adds one entry in the order given, duplicates included; the checks
             // later decide by the count whether the job takes several. The explicit std::string()
             // below keeps both returns of the lambda at the same type, which its deduced return
             // type needs.
             o.ports.push_back(v);
             return std::string();
         }},
        {"--id",
         [](CliOptions& o, const std::string& v) {
             // Counts bytes, so a character that takes several bytes in UTF-8 is refused too.
             // Which single characters make a valid ID is not tested here.
             if (v.size() != 1) return "--id takes one character: " + v;
             o.id = v[0];
             // Keeps an explicit --id that equals the default apart from no --id at all; compare
             // needs the difference, since it otherwise takes the ID from the snapshot.
             o.idGiven = true;
             return std::string();
         }},
        {"--command",
         [](CliOptions& o, const std::string& v) {
             // A result below 0 means unknown here and "no command given" in the checks, so an
             // unknown one has to be refused at once or it would look like a missing option.
             o.command = CommandIndex(v);
             return o.command < 0 ? "unknown command: " + v : std::string();
         }},
        {"--set",
         [](CliOptions& o, const std::string& v) {
             ControlSetting setting;
             if (!ParseSetting(v, &setting)) return "--set takes N=VALUE: " + v;
             // Settings are kept in the order given, and two for the same control both stay in the
             // list.
             o.settings.push_back(setting);
             return std::string();
         }},
        {"--address",
         [](CliOptions& o, const std::string& v) {
             // Stored as text, not converted. Since IsHexAddress refuses an empty text, an empty
             // address in the checks can only mean that --address was not given.
             o.address = v;
             return IsHexAddress(v) ? std::string() : "--address takes a hexadecimal number of 32 bits: " + v;
         }},
        {"--size",
         [](CliOptions& o, const std::string& v) {
             const bool digits = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
             // Zero is refused because the checks read size 0 as "no --size". The digit test comes
             // first so that a sign never reaches ParseNumber, and a number too large for the
             // field fails inside it.
             if (!digits || !ParseNumber(v, &o.size) || o.size == 0) {
                 return "--size takes a number of bytes from 1 to 4294967295: " + v;
             }
             return std::string();
         }},
        {"--retries",
         [](CliOptions& o, const std::string& v) {
             // 0 is a valid number of retries, so the value alone cannot tell whether the option
             // was given; CheckCommand refuses the option by this flag.
             o.retriesGiven = true;
             return ParseCount(v, &o.retries, kMostRetries) ? std::string()
                                                            : "--retries takes a number from 0 to " + std::to_string(kMostRetries) + ": " + v;
         }},
        {"--stall-limit",
         [](CliOptions& o, const std::string& v) {
             // As with --retries, 0 is a real choice, so a flag records that the option was used.
             o.stallLimitGiven = true;
             return ParseCount(v, &o.stallLimitSeconds, kLongestStallLimit)
                        ? std::string()
                        : "--stall-limit takes whole seconds from 0 to " + std::to_string(kLongestStallLimit) + ": " + v;
         }},
        {"--from-piece",
         [](CliOptions& o, const std::string& v) {
             // Pieces count from 1 and 0 stands for "not given", hence the extra test. UINT32_MAX
             // as the limit leaves only the range of the type itself.
             return ParseCount(v, &o.fromPiece, UINT32_MAX) && o.fromPiece > 0
                        ? std::string()
                        : "--from-piece takes a piece number from 1, as in \"Transfer [K/N]\": " + v;
         }},
        {"--report",
         [](CliOptions& o, const std::string& v) {
             // Only an empty name is refused at this point; whether the file can be opened is not
             // tried while parsing.
             o.reportPath = v;
             return v.empty() ? std::string("--report takes a file name") : std::string();
         }},
        {"--log",
         [](CliOptions& o, const std::string& v) {
             o.logPath = v;
             return v.empty() ? std::string("--log takes a file name") : std::string();
         }},
        {"--wait",
         [](CliOptions& o, const std::string& v) {
             return ParseCount(v, &o.waitSeconds, kLongestWait)
                        ? std::string()
                        : "--wait takes whole seconds from 0 to " + std::to_string(kLongestWait) + ": " + v;
         }},
        {"--status-fd",
         [](CliOptions& o, const std::string& v) {
             // Descriptors 0, 1 and 2 are standard input, output and error; log lines and messages
             // go to the last two, so status lines must not be mixed in there.
             return ParseNumber(v, &o.statusFd) && o.statusFd > 2 ? std::string() : "--status-fd takes a descriptor above 2: " + v;
         }},
    };
    return table;
}

// Options without a value. Keys are compared whole and nothing splits at '=', so "--trace=all"
// needs its own entry and "--port=COM3" would be an unknown option. --progress and --quiet write
// the same field, as do the two --trace forms: the last one on the line wins.
const std::map<std::string, std::function<void(CliOptions&)>>& FlagOptions() {
    static const std::map<std::string, std::function<void(CliOptions&)>> table = {
        {"--help", [](CliOptions& o) { o.help = true; }},
        {"-h", [](CliOptions& o) { o.help = true; }},
        {"--req", [](CliOptions& o) { o.req = true; }},
        {"--ports", [](CliOptions& o) { o.listPorts = true; }},
        {"--verify", [](CliOptions& o) { o.verify = true; }},
        {"--progress", [](CliOptions& o) { o.progress = ProgressMode::Always; }},
        {"--quiet", [](CliOptions& o) { o.progress = ProgressMode::Never; }},
        {"--trace", [](CliOptions& o) { o.trace = TraceMode::Heads; }},
        {"--trace=all", [](CliOptions& o) { o.trace = TraceMode::All; }},
        {"--strict", [](CliOptions& o) { o.strict = true; }},
        {"--resume", [](CliOptions& o) { o.resume = true; }},
        {"--version", [](CliOptions& o) { o.version = true; }},
        {"--force", [](CliOptions& o) { o.force = true; }},
        {"--with-blocks", [](CliOptions& o) { o.withBlocks = true; }},
        {"--keep-going", [](CliOptions& o) { o.keepGoing = true; }},
    };
    return table;
}

// The words that name a job. TakeWord lists them again in its message and JobName spells some of
// them, so a new job means a change in all three places.
const std::map<std::string, Job>& Jobs() {
    static const std::map<std::string, Job> table = {
        {"flash-write", Job::FlashWrite}, {"flash-read", Job::FlashRead}, {"run", Job::Recipe},
        {"snapshot", Job::Snapshot},      {"compare", Job::Compare}};
    return table;
}

// Every job but the two flash jobs comes out as "run". CheckJob asks for a name only after recipes
// and snapshot jobs have left, so a further job that reaches that point needs its own branch here.
const char* JobName(Job job) {
    return job == Job::FlashWrite ? "flash-write" : job == Job::FlashRead ? "flash-read" : "run";
}

// A word that is not an option: the job, then its file.
std::string TakeWord(CliOptions& o, const std::string& word) {
    // The options themselves hold the state: no job yet means this word must name one, and later
    // words fill the file names. Options may stand between the words, but the job must come before
    // its file.
    if (o.job == Job::None) {
        const auto job = Jobs().find(word);
        if (job == Jobs().end()) return "unknown sub-command: " + word + " (flash-write, flash-read, run, snapshot or compare)";
        o.job = job->second;
        return {};
    }
    // Only compare takes a second file, and only once the first is set. A third word finds both
    // filled and falls through to "unexpected argument".
    if (o.job == Job::Compare && !o.file.empty() && o.otherFile.empty()) {
        o.otherFile = word;
        return {};
    }
    if (!o.file.empty()) return "unexpected argument: " + word;
    o.file = word;
    return {};
}

// A recipe takes its commands and jobs from its lines.
std::string CheckRecipe(const CliOptions& o) {
    if (o.file.empty()) return "run needs a RECIPE";
    // Each test compares a field with its "not given" value. --id, --retries, --stall-limit,
    // --keep-going and several --port are left out on purpose, as they apply to the run as a
    // whole. A new option that belongs on a recipe's lines has to be added both to this condition
    // and to the message.
    if (o.command >= 0 || o.req || !o.settings.empty() || !o.address.empty() || o.size != 0 || o.verify ||
        o.fromPiece != 0 || o.resume) {
        return "run takes its commands and jobs from the recipe: --command, --req, --set, --address, --size, --verify, "
               "--from-piece and --resume go on its lines";
    }
    if (o.force || o.withBlocks) return "--force and --with-blocks belong to snapshot";
    return {};
}

// What a job needs and what does not go with it.
std::string CheckJob(const CliOptions& o) {
    // Recipes and snapshot jobs have rules of their own and must leave first: the test for --force
    // and --with-blocks below would refuse a valid snapshot, and the rest is written for
    // flash-write and flash-read only.
    if (o.job == Job::Recipe) return CheckRecipe(o);
    if (IsSnapshotJob(o.job)) return CheckSnapshotJob(o);
    if (o.force || o.withBlocks) return "--force and --with-blocks belong to snapshot";
    const std::string name = JobName(o.job);
    if (o.file.empty()) return name + (o.job == Job::FlashWrite ? " needs an IMAGE" : " needs a FILE");
    if (o.command >= 0 || o.req || !o.settings.empty()) return name + " does not go with --command, --req or --set";
    if (o.job == Job::FlashWrite && o.size != 0) return "--size belongs to flash-read";
    // The handler of --size never lets 0 through, so 0 here means the option is missing.
    if (o.job == Job::FlashRead && o.size == 0) return "flash-read needs --size N";
    if (o.job == Job::FlashRead && o.verify) return "--verify belongs to flash-write";
    // There is one FILE to receive into, so only one unit can be read.
    if (o.job == Job::FlashRead && o.ports.size() > 1) return "flash-read takes one --port";
    // Both options choose the starting piece, so together they could contradict each other.
    if (o.resume && o.fromPiece != 0) return "--resume finds the piece to start at itself: not with --from-piece";
    // The place where a run stopped belongs to one port and unit; a single starting piece cannot
    // serve several.
    if ((o.resume || o.fromPiece != 0) && o.ports.size() > 1) return "--resume and --from-piece take one --port";
    return {};
}

// Used when no job word was given, so the call must be a single command. Options of the other
// kinds of call are refused rather than ignored, so that a forgotten job word does not quietly
// change what runs.
std::string CheckCommand(const CliOptions& o) {
    if (o.command < 0) return "--command is required";
    if (o.force || o.withBlocks) return "--force and --with-blocks belong to snapshot";
    if (!o.address.empty() || o.size != 0 || o.verify) return "--address, --size and --verify belong to flash-write and flash-read";
    if (o.fromPiece != 0 || o.resume) return "--from-piece and --resume belong to flash-write and flash-read";
    // Tests the flags, not the values: "--retries 0" is refused here as well.
    if (o.retriesGiven || o.stallLimitGiven) return "--retries and --stall-limit belong to flash-write, flash-read and run";
    if (o.ports.size() > 1) return "only flash-write takes several --port";
    return {};
}

}  // namespace

// Asks the same table the parser uses, so the two agree on which options consume the next
// argument. --list is in neither table and gives false, although a command may follow it.
bool TakesValue(const std::string& option) { return ValueOptions().count(option) != 0; }

// Accepts an index, a code in either case, or "debug"; a result below 0 means unknown. Text that
// is wholly a number is judged as an index only: with indices 0 to 32, "33" gives -1 and is not
// looked up as a code. Text such as "1A" fails the number test and goes on as a code.
int CommandIndex(const std::string& text) {
    int index = -1;
    if (ParseNumber(text, &index)) return index >= 0 && index < res::kCommandCount ? index : -1;
    // "debug" stands for the last entry of the catalogue, so that entry has to stay last when
    // commands are added.
    if (Upper(text) == "DEBUG") return res::kCommandCount - 1;
    return res::FindCommand(Upper(text));
}

int ComPortNumber(const std::string& text) { return ComPortNumberOf(text); }

bool IsHexAddress(const std::string& text) {
    // The prefix is cut only when something follows it, so a bare "0x" keeps its x and fails the
    // digit test. At most 8 digits means at most 32 bits: "0xFFFFFFFF" passes, "0x100000000" has 9
    // digits and does not. Leading zeros count as digits too.
    const std::string digits = text.size() > 2 && (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? text.substr(2) : text;
    return !digits.empty() && digits.size() <= 8 && digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Returns the options, or nullopt with the reason in *error. The first problem ends the parse.
// *error is written only on failure, so the caller must pass a valid pointer and look at it only
// when nothing came back.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error) {
    CliOptions options;
    options.args = args;
    // Lets every refusal below be one return statement: it stores the reason and yields nullopt,
    // which converts to the empty optional. Reasons quote the user's own text, so they pass
    // through OneLine on the way out.
    auto fail = [error](const std::string& reason) {
        *error = OneLine(reason);
        return std::nullopt;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Handled apart from the tables because its value is optional, which neither table can
        // express.
        if (arg == "--list") {
            options.list = true;
            // An optional command follows: the page whose controls to show.
            if (i + 1 < args.size() && args[i + 1].rfind('-', 0) != 0) {
                const std::string& value = args[++i];
                options.command = CommandIndex(value);
                if (options.command < 0) return fail("unknown command: " + value);
            }
        } else if (const auto flag = FlagOptions().find(arg); flag != FlagOptions().end()) {
            flag->second(options);
        } else if (const auto option = ValueOptions().find(arg); option != ValueOptions().end()) {
            // Has to come before the ++i in the next step, which would otherwise read past the end
            // when the option is the last argument.
            if (i + 1 == args.size()) return fail(arg + " needs a value");
            // The next argument is taken as the value whatever it looks like, even with a leading
            // '-'; judging it is left to the handler.
            if (std::string reason = option->second(options, args[++i]); !reason.empty()) return fail(reason);
        } else if (arg.rfind('-', 0) == 0) {
            // Must stay behind both table lookups and before TakeWord. A file whose name starts
            // with '-' therefore has to be written with a folder, such as "./-x".
            return fail("unknown option: " + arg);
        } else if (std::string reason = TakeWord(options, arg); !reason.empty()) {
            return fail(reason);
        }
    }
    // These calls need no port, job or command, so they leave before the checks. Errors found
    // during the walk, such as an unknown option, are still reported even with --help.
    if (options.help || options.version || options.list || options.listPorts) return options;
    // Two snapshots compare without a unit.
    if (options.ports.empty() && options.job != Job::Compare) return fail("--port is required");
    // Exactly one of the two checks runs. Both rely on the walk being complete, since options may
    // come after the job word.
    const std::string reason = options.job != Job::None ? CheckJob(options) : CheckCommand(options);
    if (!reason.empty()) return fail(reason);
    // Comes last, so a more basic problem with the call is named first. It also catches
    // --keep-going in a call without any job.
    if (options.keepGoing && options.job != Job::Recipe) return fail("--keep-going belongs to run");
    return options;
}

// The adjacent literals join into one constant string that the caller must not free. Nothing ties
// it to the tables or limits above: a new option, job, default or range has to be entered here by
// hand as well.
const char* CliUsage() {
    return "usage: tr-mx8qn-l_cli --port PORT [--id C] [--req] --command CMD [--set N=VALUE]...\n"
           "       tr-mx8qn-l_cli --port PORT [--port PORT]... [--id C] flash-write IMAGE [--address HEX] [--verify]\n"
           "                      [--retries N] [--stall-limit S] [--from-piece K | --resume] [--report FILE]\n"
           "                      [--log FILE]\n"
           "       tr-mx8qn-l_cli --port PORT [--id C] flash-read FILE --size N [--address HEX]\n"
           "       tr-mx8qn-l_cli --port PORT [--id C] snapshot FILE [--with-blocks] [--force]\n"
           "       tr-mx8qn-l_cli compare A B | --port PORT [--id C] compare A\n"
           "       tr-mx8qn-l_cli --port PORT [--port PORT]... [--id C] [--keep-going] [--retries N] run RECIPE\n"
           "       tr-mx8qn-l_cli --ports | --list [CMD] | --help | --version\n"
           "\n"
           "Runs one command of the TR-MX8QN-L service tool, as Execute in its window would.\n"
           "  --port PORT    COMn (n 1..255), a device path, or a USB adapter by identity:\n"
           "                 usb:SERIAL or usb:VVVV:PPPP[:SERIAL] (vendor, product: hex), refused\n"
           "                 unless exactly one adapter present matches; COMn is the device\n"
           "                 in TRMX_COM<n>, else the one the ports file maps it to, else\n"
           "                 /dev/ttyS<n-1> for COM1..COM16 (Windows: \\\\.\\COMn for every n;\n"
           "                 above COM16 Linux has no default)\n"
           "  --id C         the unit's ID character, 0-9 A-F a-f (default 1)\n"
           "  --req          Req mode (default Set)\n"
           "  --command CMD  catalogue index 0..32, a command code (IA1, IFL, ...) or debug\n"
           "  --set N=VALUE  before Execute, set control N of the command's page:\n"
           "                   drop-down list: the entry whose text is VALUE (#k: index k)\n"
           "                   edit: its text, as typing would\n"
           "                   up-down control: its position, as its arrows would\n"
           "                 a VALUE the page reads as something else (\"10zz\" as 10, a\n"
           "                 value clamped into its range) is said on standard error\n"
           "  --strict       such a VALUE is refused instead (exit status 2, nothing sent)\n"
           "  --list         the commands with their indices, codes and labels\n"
           "  --list CMD     the controls of that command's page, one a line: number, kind,\n"
           "                 label, entries or range, start value, and whether the line\n"
           "                 sends it in Set, in Req or in both (\"Set, Req\")\n"
           "\n"
           "The main job by name, on the flash page (options before or after it):\n"
           "  flash-write IMAGE  writes IMAGE into the unit's flash, in pieces of 256 KiB; a name\n"
           "                     ending in .rbf goes out behind its 4-byte length (at most 4 MiB)\n"
           "  flash-read FILE    reads --size N bytes of flash into FILE\n"
           "  --address HEX      the start address in flash, hexadecimal (default 0)\n"
           "  --verify           after the write, reads the same range back and compares it with\n"
           "                     the image as it went out, piece by piece; a piece that differs\n"
           "                     is written again and read back again (each such repair counts\n"
           "                     against --retries): \"verified\" only when every byte matches,\n"
           "                     else the first offset that differs (exit status 1)\n"
           "  --retries N        a piece that fails (no reply, a refusal, a send that fails, a\n"
           "                     short read) is tried again up to N times in all (default 2; 0:\n"
           "                     the first failure ends the job, as on the flash page), each time\n"
           "                     once the line has been quiet for 2 s and the unit answers IA1\n"
           "  --stall-limit S    a payload read from the unit (flash-read, the read-back of\n"
           "                     --verify) that brings no byte for S seconds fails its piece,\n"
           "                     which then goes to --retries (0 to 512, default 10; 0: only the\n"
           "                     piece's own limit of 512 s, as on the flash page)\n"
           "  --from-piece K     starts at piece K of \"Transfer [K/N]\", at its own address; a\n"
           "                     flash-read appends to FILE, which must hold the pieces before K\n"
           "  --resume           starts at the piece where the last run of the same job on this\n"
           "                     port, unit ID, image and address stopped (kept in\n"
           "                     $XDG_STATE_HOME/tr-mx8qn-l_tool, %LOCALAPPDATA% on Windows);\n"
           "                     refused when there is none. A job that ends early prints the\n"
           "                     command that goes on from where it stopped\n"
           "  --report FILE      appends one JSON object per unit and job (JSON Lines): times,\n"
           "                     port, unit, image, pieces, retries, repairs, verify, exit status\n"
           "  --log FILE         appends the log lines, each with its time in milliseconds\n"
           "                     (a regular file or a terminal, never the image, the receive\n"
           "                     file or the port; a line that cannot be written: status 1)\n"
           "  several --port     flash-write only: the same image into every unit at once, one\n"
           "                     progress line each, then a table: port, result, bytes, time, verify\n"
           "\n"
           "A recipe: the steps of one setup in a text file, run in one opening of the port:\n"
           "  run RECIPE         each line is the arguments of one call without --port:\n"
           "                     [--req] --command CMD [--set N=VALUE]..., flash-write IMAGE ...,\n"
           "                     flash-read FILE ..., or \"--id C\" alone (the ID for the lines\n"
           "                     after it). Words split at blanks; \"...\" or '...' keep blanks\n"
           "                     (no escapes, no variables, nothing is run); a # that starts a\n"
           "                     word starts a comment (--set 1000=#1 is entry 1). UTF-8 text,\n"
           "                     lines of at most 4096 bytes; files are found from the\n"
           "                     recipe's folder. The whole recipe is checked before the port\n"
           "                     is opened: a bad line is said as RECIPE:LINE: reason, exit\n"
           "                     status 2, nothing sent. Log lines carry their line (\"12: @1 0\");\n"
           "                     standard error ends with \"RECIPE: 20 steps, 20 done, 0 failed,\n"
           "                     1.3 s\". The first step that fails ends the run with its exit\n"
           "                     status; several --port: every unit at once, then a table\n"
           "  --keep-going       run: go on after a step that fails; the exit status is the worst\n"
           "  --retries N        run: for every flash step that does not give its own --retries\n"
           "  --stall-limit S    run: likewise for every flash step that gives none of its own\n"
           "\n"
           "Snapshots of a unit's settings (see man tr-mx8qn-l_cli, SNAPSHOTS):\n"
           "  snapshot FILE      the Req of every setting page for every channel (and colour),\n"
           "                     never a Set, each request with the unit's reply as logged, in\n"
           "                     one text file (status 1 when a request got no reply)\n"
           "  --with-blocks      also the EDID images, gamma tables and LUTs, each into a file\n"
           "                     in FILE.blocks/ with its SHA-256 in the snapshot\n"
           "  --force            replaces a FILE that exists (else it is kept: status 2)\n"
           "  compare A B        the requests whose replies differ, side by side: status 0 none,\n"
           "                     1 some, 2 a damaged snapshot or one of another format version\n"
           "  compare A --port PORT\n"
           "                     the same against the unit as it is now (A's ID unless --id)\n"
           "\n"
           "  --progress     draw the transfer's progress on standard error also when it is no\n"
           "                 terminal (on a terminal it is drawn anyway)\n"
           "  --quiet        no progress line\n"
           "  --trace        every byte on the line to standard error, with the time in\n"
           "                 milliseconds and the direction: lines as text (<CR>), payloads as\n"
           "                 their length and first bytes; --trace=all: every payload byte\n"
           "  --ports        the serial devices present, the COMn each is mapped to, and a USB\n"
           "                 adapter's vid:pid, serial number and description\n"
           "  --status-fd N  progress and outcome as lines on descriptor N (for a parent process)\n"
           "  --wait SECONDS waits up to SECONDS for the named ports to appear before the job\n"
           "                 (a device that exists, a usb: name that one adapter matches),\n"
           "                 looking every 250 ms; not there in time: exit status 2\n"
           "  --version      the program's version\n"
           "\n"
           "Ports file: $XDG_CONFIG_HOME/tr-mx8qn-l_tool/ports (default ~/.config/...), lines\n"
           "COM3=/dev/serial/by-id/usb-... or COM3=usb:...; read by the window too.\n"
           "TRMX_COM<n> overrides it.\n"
           "\n"
           "Each log line goes to standard output as the command writes it; an error box\n"
           "goes to standard error.\n"
           "Exit status: 0 the command did all it set out to do; 1 the unit did not answer,\n"
           "the line failed, the unit refused a block or a piece (also where the log adds\n"
           "no line), or the verify found a difference;\n"
           "2 an error box, a port that cannot be opened, or bad usage; 130 (SIGINT) or\n"
           "143 (SIGTERM): stopped at once, port released, a receive file holds whole pieces.\n";
}
