/*
 * Turns the words of a command line into a CliOptions, or into one line that says why not.
 * ReadWords walks the words once and sends each to a table of flags, a table of options with a
 * value, or TakeWord, which fills the job and its files by position. Helpers return "" for success
 * and a reason otherwise, and the first reason ends the walk. What depends on several words
 * together is left to CheckOptions, since options may stand before or after the job they belong
 * to.
 */
#include "cli/options/cli_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <map>

#include "cli/options/console_jobs.h"
#include "link/com_ports.h"
#include "platform/text.h"
#include "res/commands.h"

namespace {

// The whole text must be the number: from_chars skips no blanks and takes no plus sign, and the
// test against `end` refuses "12x". A false return may still have written *value (12 in that
// example), so callers must drop it.
template <class T>
bool ParseNumber(const std::string& text, T* value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// Works byte by byte; the cast to unsigned char matters, because toupper is undefined for a
// negative char.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// These bounds are inclusive. The messages are built from the same constants, so a changed limit
// shows up in its text as well.
constexpr uint32_t kMostRetries = 100;
constexpr uint32_t kLongestStallLimit = 512;  // a piece's own limit
constexpr uint32_t kLongestWait = 86400;
constexpr uint32_t kMostUnits = 1000000;
constexpr uint32_t kLongestLeave = 3600;

// Decimal digits only (no sign, no blanks), at most `most`.
bool ParseCount(const std::string& text, uint32_t* value, uint32_t most) {
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    // A number over `most` is already stored when this returns false; for --retries 101 the field
    // holds 101 and only the returned reason stops it.
    return digits && ParseNumber(text, value) && *value <= most;
}

bool ParseSetting(const std::string& text, ControlSetting* setting) {
    // Splits at the first '=', so "3=a=b" sets control 3 to "a=b", and "3=" sets it to an empty
    // text. "=x" fails, as an empty number does not parse.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || !ParseNumber(text.substr(0, equals), &setting->control)) return false;
    setting->value = text.substr(equals + 1);
    return true;
}

// The message in TakeTag spells this limit out as 64; change both together.
constexpr size_t kLongestTagKey = 64;

bool IsTagKey(const std::string& key) {
    const auto allowed = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.'; };
    return !key.empty() && key.size() <= kLongestTagKey && std::all_of(key.begin(), key.end(), allowed);
}

// KEY=VALUE: a key the records can carry as a JSON name and a script can
// match, given once; a value of any text but none (an unset variable in a
// script must not leave a record without its lot).
std::string TakeTag(CliOptions& o, const std::string& text) {
    // Only the first '=' separates: "LOT=a=b" is key LOT with value "a=b".
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return "--tag takes KEY=VALUE: " + text;
    const std::string key = text.substr(0, equals);
    const std::string value = text.substr(equals + 1);
    if (!IsTagKey(key)) return "--tag takes KEY=VALUE, KEY of 1 to 64 letters, digits, _, - or .: " + text;
    if (value.empty()) return "--tag takes KEY=VALUE, VALUE not empty: " + text;
    // Keys are compared with their case, so "Lot" and "LOT" are two tags.
    const auto same = [&key](const auto& tag) { return tag.first == key; };
    if (std::any_of(o.tags.begin(), o.tags.end(), same)) return "--tag takes KEY=VALUE, each KEY once: " + key + " is given twice";
    o.tags.emplace_back(key, value);
    return {};
}

bool IsSha256Hex(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Each option that takes a value: what it does with it; "" when the value
// is fine, else the reason.
using ValueOption = std::function<std::string(CliOptions&, const std::string& value)>;

// A station's own number: from 1 to `most`, else `takes`, `most` and the value.
ValueOption StationValue(uint32_t CliOptions::*field, uint32_t most, const char* takes) {
    // The handler outlives this call inside a static table, so `takes` must be a text that lives
    // as long, such as a literal.
    return [field, most, takes](CliOptions& o, const std::string& v) {
        // Set before the value is looked at: CheckOptions needs only to know that a station option
        // was given, in order to refuse it for other jobs.
        o.stationValuesGiven = true;
        // ParseCount lets 0 through, hence the second test.
        if (ParseCount(v, &(o.*field), most) && o.*field > 0) return std::string();
        return takes + std::to_string(most) + ": " + v;
    };
}

// Built on the first call and shared afterwards. Handlers store the value first and judge it
// second, so a refused value can remain in the options. Given twice, --port, --set and --tag add
// up; for the others the last one counts.
const std::map<std::string, ValueOption>& ValueOptions() {
    static const std::map<std::string, ValueOption> table = {
        {"--port",
         [](CliOptions& o, const std::string& v) {
             // An unset variable in a script must not fall back to some port.
             if (v.find_first_not_of(" \t") == std::string::npos) {
                 return "--port takes COMn, a device path or usb:..., not '" + v + "'";
             }
             o.ports.push_back(v);
             return std::string();
         }},
        {"--id",
         [](CliOptions& o, const std::string& v) {
             // size() counts bytes, so a single character that takes several bytes in UTF-8 is
             // refused.
             if (v.size() != 1) return "--id takes one character: " + v;
             o.id = v[0];
             o.idGiven = true;
             return std::string();
         }},
        {"--command",
         [](CliOptions& o, const std::string& v) {
             o.command = CommandIndex(v);
             return o.command < 0 ? "unknown command: " + v : std::string();
         }},
        {"--set",
         [](CliOptions& o, const std::string& v) {
             ControlSetting setting;
             if (!ParseSetting(v, &setting)) return "--set takes N=VALUE: " + v;
             o.settings.push_back(setting);
             return std::string();
         }},
        {"--address",
         [](CliOptions& o, const std::string& v) {
             // Kept as text; only its form is checked here.
             o.address = v;
             return IsHexAddress(v) ? std::string() : "--address takes a hexadecimal number of 32 bits: " + v;
         }},
        {"--size",
         [](CliOptions& o, const std::string& v) {
             const bool digits = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
             // No constant caps the size: a number too large for the field's type makes from_chars
             // fail, and that is the upper limit.
             if (!digits || !ParseNumber(v, &o.size) || o.size == 0) {
                 return "--size takes a number of bytes from 1 to 4294967295: " + v;
             }
             return std::string();
         }},
        {"--retries",
         [](CliOptions& o, const std::string& v) {
             o.retriesGiven = true;
             return ParseCount(v, &o.retries, kMostRetries) ? std::string()
                                                            : "--retries takes a number from 0 to " + std::to_string(kMostRetries) + ": " + v;
         }},
        {"--stall-limit",
         [](CliOptions& o, const std::string& v) {
             o.stallLimitGiven = true;
             return ParseCount(v, &o.stallLimitSeconds, kLongestStallLimit)
                        ? std::string()
                        : "--stall-limit takes whole seconds from 0 to " + std::to_string(kLongestStallLimit) + ": " + v;
         }},
        {"--from-piece",
         [](CliOptions& o, const std::string& v) {
             // UINT32_MAX as the limit leaves only the type's own range; 0 is refused because
             // pieces count from 1.
             return ParseCount(v, &o.fromPiece, UINT32_MAX) && o.fromPiece > 0
                        ? std::string()
                        : "--from-piece takes a piece number from 1, as in \"Transfer [K/N]\": " + v;
         }},
        {"--report",
         [](CliOptions& o, const std::string& v) {
             o.reportPath = v;
             // RunRecords::Open reads an empty path as "no report wanted", so an empty name let
             // through here would silently lose the records.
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
        {"--tag", TakeTag},
        {"--expect-sha256",
         [](CliOptions& o, const std::string& v) {
             o.expectSha256 = v;
             // Either case passes and is kept as typed. An empty text fails, which leaves empty to
             // mean "not given" in CheckOptions.
             return IsSha256Hex(v) ? std::string() : "--expect-sha256 takes 64 hexadecimal digits: " + v;
         }},
        {"--count", StationValue(&CliOptions::count, kMostUnits, "--count takes a number of units from 1 to ")},
        {"--max-failures",
         StationValue(&CliOptions::maxFailures, kMostUnits, "--max-failures takes a number of units from 1 to ")},
        {"--leave-after", StationValue(&CliOptions::leaveAfterSeconds, kLongestLeave, "--leave-after takes whole seconds from 1 to ")},
        {"--status-fd",
         [](CliOptions& o, const std::string& v) {
             // Descriptors 0 to 2 are the standard streams. Whether the number given is open is
             // not checked here.
             return ParseNumber(v, &o.statusFd) && o.statusFd > 2 ? std::string() : "--status-fd takes a descriptor above 2: " + v;
         }},
    };
    return table;
}

// Flags act in the order of the words, so of --progress and --quiet the later one wins.
// "--trace=all" is an entry of its own because no word is split at '=': "--port=COM3" ends as an
// unknown option.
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
        {"--require-serial",
         [](CliOptions& o) {
             o.requireSerial = true;
             // Takes no value and so bypasses StationValue; it has to mark itself as a station
             // option.
             o.stationValuesGiven = true;
         }},
    };
    return table;
}

// The job a station gives each unit: flash-write or run.
std::string TakeStationJob(CliOptions& o, const std::string& word) {
    const ConsoleJob* job = ConsoleJobNamed(word);
    if (job == nullptr || (job->job != Job::FlashWrite && job->job != Job::Recipe)) {
        return "station runs flash-write IMAGE or run RECIPE on each unit, not " + word;
    }
    // Until this is set, TakeWord sends the next plain word here; afterwards words are files.
    // "station flash-write a.bin" gives Station, then FlashWrite, then the file a.bin.
    o.stationJob = job->job;
    o.args.push_back(word);
    return {};
}

// A word that is not an option: the job, then its file (through
// `fileName`), then compare's second.
std::string TakeWord(CliOptions& o, std::string word, const FileNamer& fileName) {
    if (o.job == Job::None) {
        const ConsoleJob* job = ConsoleJobNamed(word);
        if (job == nullptr) return "unknown sub-command: " + word + " (" + JobNames() + ")";
        o.job = job->job;
        o.args.push_back(word);
        return {};
    }
    if (o.job == Job::Station && o.stationJob == Job::None) return TakeStationJob(o, word);
    // Only file words are renamed, after both job words have been dealt with; `args` then receives
    // the renamed form.
    if (fileName) word = fileName(word);
    o.args.push_back(word);
    // For compare, the first file falls through to the end, the second is taken here, and a third
    // meets the "unexpected argument" below.
    if (o.job == Job::Compare && !o.file.empty() && o.otherFile.empty()) {
        o.otherFile = word;
        return {};
    }
    if (!o.file.empty()) return "unexpected argument: " + word;
    o.file = word;
    return {};
}

// `--list` and the command that may follow it: the page whose controls to show.
std::string TakeList(CliOptions& o, const std::vector<std::string>& words, size_t& i) {
    o.list = true;
    o.args.push_back(words[i]);
    // The command is optional: at the end of the words, or before one that starts with '-',
    // nothing is consumed and the caller's loop reads that word itself.
    if (i + 1 == words.size() || words[i + 1].rfind('-', 0) == 0) return {};
    // `i` is the caller's index; moving it keeps ReadWords from reading the command again as a
    // job.
    const std::string& value = words[++i];
    o.args.push_back(value);
    o.command = CommandIndex(value);
    return o.command < 0 ? "unknown command: " + value : std::string();
}

}  // namespace

// False for --list as well, whose command may be left out.
bool TakesValue(const std::string& option) { return ValueOptions().count(option) != 0; }

int CommandIndex(const std::string& text) {
    int index = -1;
    // A text that parses as a number is settled here: out of range gives -1 without a search by
    // name.
    if (ParseNumber(text, &index)) return index >= 0 && index < res::kCommandCount ? index : -1;
    // DEBUG, in any case, stands for the last index.
    if (Upper(text) == "DEBUG") return res::kCommandCount - 1;
    return res::FindCommand(Upper(text));
}

int ComPortNumber(const std::string& text) { return ComPortNumberOf(text); }

bool IsHexAddress(const std::string& text) {
    // The prefix is dropped only when something follows it, so a bare "0x" keeps its x and fails
    // the digit test. The limit of eight digits counts leading zeros.
    const std::string digits = text.size() > 2 && (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? text.substr(2) : text;
    return !digits.empty() && digits.size() <= 8 && digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Stops at the first reason and leaves `options` as filled so far, so a caller must not use them
// after a failure.
std::string ReadWords(const std::vector<std::string>& words, CliOptions& options, const FileNamer& fileName) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        std::string reason;
        // Tested ahead of the tables because its value is optional, which neither table can
        // express.
        if (word == "--list") {
            reason = TakeList(options, words, i);
        } else if (const auto flag = FlagOptions().find(word); flag != FlagOptions().end()) {
            flag->second(options);
            options.args.push_back(word);
        } else if (const auto option = ValueOptions().find(word); option != ValueOptions().end()) {
            if (i + 1 == words.size()) return word + " needs a value";
            // The next word is the value whatever it looks like: "--port --verify" names a port
            // "--verify". That also allows "--id -".
            options.args.insert(options.args.end(), {word, words[i + 1]});
            reason = option->second(options, words[++i]);
        } else if (word.rfind('-', 0) == 0) {
            reason = "unknown option: " + word;
        } else {
            reason = TakeWord(options, word, fileName);
        }
        if (!reason.empty()) return reason;
    }
    return {};
}

std::string CheckOptions(const CliOptions& options) {
    const ConsoleJob& job = ConsoleJobOf(options.job);
    if (options.ports.empty() && !job.withoutPort) return "--port is required";
    if (std::string reason = job.checkOptions(options); !reason.empty()) return reason;
    // A station is judged by the job it gives each unit: "station run R --keep-going" passes,
    // "station flash-write I --keep-going" does not.
    const Job unitJob = options.job == Job::Station ? options.stationJob : options.job;
    if (options.keepGoing && unitJob != Job::Recipe) return "--keep-going belongs to run";
    if (!options.expectSha256.empty() && unitJob != Job::FlashWrite) return "--expect-sha256 belongs to flash-write";
    if (options.stationValuesGiven && options.job != Job::Station) {
        return "--count, --max-failures, --leave-after and --require-serial belong to station";
    }
    return {};
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error) {
    CliOptions options;
    std::string reason = ReadWords(args, options);
    // These requests need neither port nor job, so CheckOptions is skipped; a word that cannot be
    // read still fails, as in "--help --bogus".
    const bool informs = options.help || options.version || options.list || options.listPorts;
    if (reason.empty() && !informs) reason = CheckOptions(options);
    // `error` is written only on failure and must not be null then. OneLine is applied because the
    // reason quotes words just as they were given.
    if (!reason.empty()) {
        *error = OneLine(reason);
        return std::nullopt;
    }
    return options;
}
