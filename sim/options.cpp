/*
 * Turns the program's arguments into an Options value, or into a request for help or version or an
 * error text. ParseOptions walks the arguments once, cuts each into a name and an optional inline
 * value, and looks the name up in two tables, one for flags and one for options with a value. Each
 * table entry is a function that writes into the Options passed to it; those with a value also
 * check it and return false to reject it. HelpText describes the same options in prose, and
 * nothing but care keeps it in step with the tables.
 */
#include "sim/options.h"

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>

namespace sim {
namespace {

// Takes the whole text as a decimal number or fails. from_chars skips no blanks and takes no plus
// sign, nor a minus sign for an unsigned type, so " 5", "+5" and "-5" fail; "12x" fails because
// the parse stops before the end. A number too large for T gives an error code instead of wrapping
// round.
template <class T>
bool ParseUnsigned(const std::string& text, T* value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value, 10);
    return ec == std::errc() && ptr == end;
}

// Splits "--name=value" into name and value; other arguments stay whole.
void SplitInline(const std::string& arg, std::string* name, std::optional<std::string>* value) {
    // The first "=" cuts, so a value may hold more of them: --link=/tmp/a=b gives the value
    // /tmp/a=b.
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        *name = arg.substr(0, eq);
        *value = arg.substr(eq + 1);
    } else {
        *name = arg;
        // No value is not the same as an empty one: "--id" lets ParseOptions take the next
        // argument, "--id=" does not.
        value->reset();
    }
}

using Setter = std::function<bool(Options&, const std::string&)>;

// Makes the setter for a number held directly in Options. The pointer to member names the field,
// and the object comes with each call. T is deduced from both parameters and the two must agree,
// which is why the table writes 1u and not 1.
template <class T>
Setter NumberInto(T Options::*field, T minimum) {
    return [field, minimum](Options& o, const std::string& v) {
        T n{};
        if (!ParseUnsigned(v, &n) || n < minimum) return false;
        o.*field = n;
        return true;
    };
}

// As NumberInto, but for a field of the nested FaultSettings. A minimum of 1 rejects 0, as for
// --fault-on, where commands are counted from 1; a minimum of 0 lets every number through.
template <class T>
Setter FaultNumber(T FaultSettings::*field, T minimum) {
    return [field, minimum](Options& o, const std::string& v) {
        T n{};
        if (!ParseUnsigned(v, &n) || n < minimum) return false;
        o.faults.*field = n;
        return true;
    };
}

// A fault that is off unless given a number (0 included).
Setter OptionalFaultNumber(std::optional<uint32_t> FaultSettings::*field) {
    return [field](Options& o, const std::string& v) {
        uint32_t n = 0;
        if (!ParseUnsigned(v, &n)) return false;
        o.faults.*field = n;
        return true;
    };
}

// A flash address in hexadecimal, without 0x.
Setter FlashAddress(std::optional<uint32_t> Options::*field) {
    return [field](Options& o, const std::string& v) {
        uint32_t address = 0;
        const char* end = v.data() + v.size();
        // In base 16 from_chars knows no prefix: of "0x1F" it reads the 0 and stops at the x, so
        // the end check rejects it. "ff" and "FF" both give 255.
        const auto [ptr, ec] = std::from_chars(v.data(), end, address, 16);
        if (v.empty() || ec != std::errc() || ptr != end) return false;
        // The flash size is not checked here. A cell at 1000000h or above is simply not hit,
        // because FlashStore::Write refuses ranges beyond the flash.
        o.*field = address;
        return true;
    };
}

// A number of bytes on the line, at least 1.
Setter ByteCount(std::optional<uint64_t> Options::*field) {
    return [field](Options& o, const std::string& v) {
        uint64_t n = 0;
        // 0 is not a way to say "off"; leaving the option out is what keeps the field empty.
        if (!ParseUnsigned(v, &n) || n == 0) return false;
        o.*field = n;
        return true;
    };
}

// The options that need a value, each with the function that checks and stores it; a false return
// becomes the "bad value" error in ParseOptions. A name must not stand in FlagOptions as well,
// since that table is searched first and would hide the entry here. The numeric minimums are the
// only limits set; the upper one is what the field's type can hold.
const std::map<std::string, Setter>& ValueOptions() {
    static const std::map<std::string, Setter> table = {
        {"--id",
         [](Options& o, const std::string& v) {
             if (v.size() != 1 || !IsUnitId(v[0])) return false;
             o.id = v[0];
             return true;
         }},
        {"--link", [](Options& o, const std::string& v) { o.linkPath = v; return !v.empty(); }},
        {"--device", [](Options& o, const std::string& v) { o.devicePath = v; return !v.empty(); }},
        {"--flash", [](Options& o, const std::string& v) { o.flashPath = v; return !v.empty(); }},
        {"--baud", NumberInto(&Options::baud, 1u)},
        {"--payload-timeout", NumberInto(&Options::payloadTimeoutMs, 1u)},
        {"--hangup-after", ByteCount(&Options::hangupAfter)},
        {"--hangup-after-sent", ByteCount(&Options::hangupAfterSent)},
        {"--bad-cell", FlashAddress(&Options::badCell)},
        {"--bad-cell-once", FlashAddress(&Options::badCellOnce)},
        {"--late-reply", FaultNumber(&FaultSettings::lateReplyMs, 0u)},
        {"--split-reply", FaultNumber(&FaultSettings::splitReplyMs, 0u)},
        {"--fault-on", FaultNumber(&FaultSettings::faultOn, 1u)},
        {"--fault-unit", NumberInto(&Options::faultUnit, 1u)},
        {"--short-payload", OptionalFaultNumber(&FaultSettings::shortPayload)},
        {"--corrupt-payload", OptionalFaultNumber(&FaultSettings::corruptPayload)},
        {"--reset-in-payload", OptionalFaultNumber(&FaultSettings::resetInPayload)},
        {"--silent-for", OptionalFaultNumber(&FaultSettings::silentForMs)},
    };
    return table;
}

// The options that are either given or not. Giving one twice changes nothing, and no later
// argument switches it off again.
const std::map<std::string, std::function<void(Options&)>>& FlagOptions() {
    static const std::map<std::string, std::function<void(Options&)>> table = {
        {"--exit-after-hangup", [](Options& o) { o.exitAfterHangup = true; }},
        {"--verbose", [](Options& o) { o.verbose = true; }},
        {"--absent", [](Options& o) { o.absent = true; }},
        {"--no-reply", [](Options& o) { o.faults.noReply = true; }},
        {"--wrong-id", [](Options& o) { o.faults.wrongId = true; }},
        {"--refuse-payload", [](Options& o) { o.faults.refusePayload = true; }},
    };
    return table;
}

// Starts from a fresh result, so options read before the bad argument do not leave with the error.
OptionsResult Fail(const std::string& text) {
    OptionsResult r;
    r.action = OptionsResult::Action::Fail;
    r.error = text;
    return r;
}

}  // namespace

// An ID is a character and not a number: "a" and "A" both pass and stay two different IDs.
// Comparing ranges also copes with a negative char, which std::isxdigit must not be given.
bool IsUnitId(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Works from left to right and stops at the first argument that settles the outcome, so a bad
// option after --help is not reported, while one before it hides the help. Of a value given twice
// the later one counts: "--baud 9600 --baud 19200" gives 19200. args must not include the program
// name, which would fail as an unknown option.
OptionsResult ParseOptions(const std::vector<std::string>& args) {
    OptionsResult result;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name;
        std::optional<std::string> value;
        SplitInline(args[i], &name, &value);
        // An inline value is not looked at here, so "--help=x" still shows the help; "-h=x" stays
        // whole in SplitInline and ends as an unknown option.
        if (name == "--help" || name == "-h") {
            result.action = OptionsResult::Action::Help;
            return result;
        }
        if (name == "--version") {
            result.action = OptionsResult::Action::Version;
            return result;
        }
        if (const auto flag = FlagOptions().find(name); flag != FlagOptions().end()) {
            // Catches the inline form only. In "--verbose 1" the 1 is read as the next argument
            // and fails as an unknown option.
            if (value) return Fail(name + " takes no value");
            flag->second(result.options);
            continue;
        }
        const auto option = ValueOptions().find(name);
        // A bare word ends here too, since there are no positional arguments. The message takes
        // args[i] and not name, so it shows the argument as typed, with its "=" part.
        if (option == ValueOptions().end()) return Fail("unknown option " + args[i]);
        if (!value) {
            if (i + 1 == args.size()) return Fail(name + " needs a value");
            // The increment also steps the loop past the value. The next argument is taken
            // whatever it looks like: "--link --verbose" sets the link path to "--verbose" and
            // leaves verbose off.
            value = args[++i];
        }
        if (!option->second(result.options, *value)) return Fail("bad value for " + name + ": '" + *value + "'");
    }
    // Checked after the loop because the two options may come in either order. main opens either
    // the device or the pseudo-terminal, and only the latter is given the link path, so a link
    // beside a device would have no effect.
    if (!result.options.devicePath.empty() && !result.options.linkPath.empty()) {
        return Fail("--link applies to the pseudo-terminal only, not to --device");
    }
    return result;
}

// The path used when --flash is not given. FlashStore::Open creates the last folder of it but none
// above, so the temporary folder itself has to exist.
std::string DefaultFlashPath() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as not set; otherwise the path would start at the root folder.
    const std::string dir = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    return dir + "/tr-mx8qn-l_sim/flash.bin";
}

// The text that main prints for --help. Its numbers are copies: a change to Framer::kLineLimit,
// FlashStore::kSize or a default in Options has to be repeated here by hand.
std::string HelpText() {
    // In a raw string quotes and backslashes stand for themselves, and line breaks and leading
    // blanks are printed as typed. The text ends at the first closing parenthesis followed
    // directly by a double quote, so that pair must not occur inside it.
    return R"(Usage: tr-mx8qn-l_sim [options]

Plays the TR-MX8QN-L unit on a serial line. By default it opens a
pseudo-terminal, puts its slave side into raw mode, prints the slave path as
one line on standard output and serves the line until SIGINT or SIGTERM.
SIGUSR1 and SIGUSR2 swap the unit on the line (see "Swapping the unit").

Line:
  --link PATH          also make the symbolic link PATH -> slave path (removed at exit)
  --device PATH        serve this serial device (raw 8N1, 19200 bit/s) instead of a pty;
                       its path is printed in the same way
  --exit-after-hangup  end once the tool side has opened the line and closed it again
  --baud B             pace both directions to B bit/s, 10 bits per byte
                       (19200 -> 1920 bytes/s); without it the line runs at full speed
Unit:
  --id C               the unit's ID character, 0-9, A-F or a-f (default 1)
  --flash FILE         the 16 MiB flash image (default $TMPDIR/tr-mx8qn-l_sim/flash.bin);
                       created filled with FF, written in place, kept between runs
  --payload-timeout MS a block payload (Set) that stops coming for MS milliseconds is
                       given up with the error reply; the unit then reads command
                       lines again (default 5000)
  --verbose            log every line received and every reply on standard error,
                       and each opening and closing of the line by the tool
  --absent             start with no unit on the line: nothing answers until the
                       first SIGUSR2 puts unit 1 in
Faults (for tests and demonstrations):
  --no-reply           never answer: commands take effect, nothing is sent, and a
                       block command does not go on to its payload
  --late-reply MS      send each reply line MS milliseconds late
  --split-reply MS     send reply lines one byte at a time, MS milliseconds apart
  --wrong-id           the go-ahead reply carries another ID ("@2 0" instead of "@1 0";
                       a unit with ID 2 says "@3 0"); the unit then treats the block
                       as refused: it takes no payload and sends none
  --short-payload N    of a payload that the unit sends (Req), only the first N bytes go out
  --refuse-payload     a block payload (Set) is taken whole, then answered "@<id> 1"
                       instead of "@<id> 0"; none of it is stored (flash and tables
                       stay as they were)
  --corrupt-payload N  the byte at offset N (from 0) of a block payload is corrupted on
                       the line: it arrives (Set) or goes out (Req) with its bits
                       inverted. A Set payload is stored as it arrived and answered
                       "@<id> 0", so only a read-back finds it; of a Req payload only
                       the bytes sent are wrong, the flash or table stays right. A
                       payload of N bytes or fewer is not touched
  --reset-in-payload N the unit resets after the first N bytes of a block payload (Set):
                       it drops the block without a reply and reads command lines
                       again, so the rest of the payload comes in as lines of garbage
                       (error replies, as for any line that is no command; a piece
                       after the last CR waits for the next CR). The flash keeps the
                       N bytes already written; a table stays as it was
  --silent-for MS      the command line is dropped and the unit hears nothing for MS
                       milliseconds from then: bytes received meanwhile are dropped
                       unread and nothing is answered (replies queued before still go
                       out); then it serves the line as before. 0: only that line is
                       dropped
  --hangup-after N     close the line once N bytes have been received (a pty: the
                       master is closed and the program ends); replies still
                       queued are not sent
  --hangup-after-sent N
                       close the line in the same way once the unit has sent N bytes
                       (replies and payloads; a Req payload can be cut in the middle);
                       on a pty, once the tool has read those bytes (at most 500 ms later)
  --bad-cell ADDR      the flash byte at ADDR (hexadecimal) keeps every byte written
                       to it with its bits inverted; the unit still answers "@<id> 0",
                       so only reading back shows it
  --bad-cell-once ADDR as --bad-cell, but only for the first write to ADDR of the unit
                       (of each unit put in); the same byte written again lands right
  --fault-on N         the faults above hit only the N-th command line addressed to
                       the unit (counted from 1, N included); not so the hang-ups
                       (--hangup-after, --hangup-after-sent) and the bad cells
                       (--bad-cell, --bad-cell-once). Without it the faults hit
                       every command line. Each unit put in counts its own lines
  --fault-unit N       the faults above hit only the N-th unit on the line (counted
                       from 1 at start, see SIGUSR2); the other units have none.
                       Not so the hang-ups, which are the line's: they count the
                       bytes of the whole run. Without it every unit has the faults
  --help               this text
  --version            the program's version

Values can also be written as --option=value.

Swapping the unit (the line, its pty and a ser2net on it stay):
  SIGUSR1  takes the unit away: from then on it hears and says nothing. Bytes
           that come are read and dropped, a transfer on its way is abandoned
           (nothing of it is answered), replies not yet sent are lost. With no
           unit on the line it does nothing.
  SIGUSR2  puts a new unit in, in place of the one there if any (as SIGUSR1
           then SIGUSR2): its flash file filled with FF again, its ID and
           settings as at start, the faults as the options give them.
  Units are numbered from 1 at start (with --absent the first SIGUSR2 brings
  unit 1); each swap is said on standard error: "tr-mx8qn-l_sim: unit 2 in",
  "tr-mx8qn-l_sim: unit 1 away". Signals that wait together are taken as the
  kernel keeps them: two of the same count once, and SIGUSR1 is taken before
  SIGUSR2. Wait for the line on standard error before the next signal.

Command lines (each ends in CR; LF is ignored):
  !<id> <code>[ <arg>...]   Set        ?<id> <code>[ <arg>...]   Req
  N                          communication check (no ID)
A line whose ID is not the unit's gets no reply. IDs are compared exactly
(upper and lower case differ). A line of more than 512 bytes without CR is
dropped with an error reply.

Replies (each ends in CR):
  @<id> 0                     done (Set, N, IRS, IRT); also the go-ahead reply
  @<id> 0 <values>            Req: the stored values, written as a Set line carries
                              them, key fields (channel, colour) included; e.g.
                              "?1 I73 2 1" -> "@1 0 2 1 C"
  @<id> 0 TR-MX8QN-L          IA1 (model name), Set or Req
  @<id> 1                     error: unknown code, wrong number of arguments, a
                              value out of range, an unreadable or overlong line
  <id> is the unit's ID when the reply is sent; I1D Set answers with the old ID.

Block commands: the first reply is the go-ahead reply "@<id> 0", then the payload:
  IE2 <ch>             EDID, 256 bytes per channel 0-4
  IGR <ch>             LUT, 256 bytes per channel 0-4
  IG0|IG1|IG2 <t> <ch> gamma table, 8192 bytes per code, table A,B,C,0,D and channel
  IFL <addr> <size>    flash: <addr> hexadecimal, <size> decimal, within 16 MiB
  IR0 ...              register access; Set is a plain command, Req sends the read
                       length (last field, hexadecimal, optional 0x, 1-2000h) bytes
  Set: go-ahead, the unit takes exactly the payload bytes, stores them and answers
       "@<id> 0".  Req: go-ahead, then the stored bytes.
  Never-written tables: EDID 00 FF FF FF FF FF FF 00 then byte i = (i + ch) mod 256;
  LUT byte i = (i + ch) mod 256; gamma 4096 16-bit little-endian entries 0..4095.
  IR0 Set "0 <size> <addr> <value>" (CPU) or "1 <size> <dev 01-26> <addr> <value>"
  (I2C) stores the value little-endian in 1, 2 or 4 bytes (size 0, 1, 2); Req
  reads written bytes back, other addresses give (address + dev) mod 256.

Ordinary commands (Set arguments; Req carries the key fields before "|"):
  I00 I01 I02  ch | on          I55 I56 I57  ch | on offset(-2048..2047)
  IL0          | on             I58 I59 I5A  ch | on gain(d.dddddddd, 0-7.99999999)
  I1D          | id (new ID)    I73  ch colour(0-3) | table(A-D)
  I8D  ch | pattern(0-4)        IPT  ch | colour(0-3) level(0-4095)
  IC1  ch | mode(1-2)           ICK  | clock(1-2) output(1-2)
  IGQ  ch | mode(0-3)           IGP  ch | strength(0-255)
  IE0  ch | method(1-3)         IE1  ch | 1 size(1-4)  or  2 h(1-2048) v(1-2400)
  IE3  | h v h v h v h v (h 1-2048, v 1-2400)
  IA1  model name               IRS  reset settings (Set; Req only answers)
  IRT  reset the unit (answers; the settings stay)
  ch is one digit 0-4, on is 0 or 1. IRS restores every setting and table to its
  default and clears the registers; the ID and the flash stay.
)";
}

}  // namespace sim
