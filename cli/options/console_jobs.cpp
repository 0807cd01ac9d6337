/*
 * Keeps the table of console jobs and answers from it: which row a job or a word stands for, which
 * names and step kinds exist, and what --help prints. A row works in two stages: checkOptions
 * judges the parsed options alone, then check looks at the job's inputs and gives back either a
 * refusal or a runner. The second stage does not repeat the tests of the first, so checkOptions
 * has to pass before it. The runners made here hold the caller's options by reference, so those
 * options must live, unchanged, until the runner has finished. The table is built once and not
 * altered afterwards, which is why pointers and references to its rows can be handed out freely.
 */
#include "cli/options/console_jobs.h"

#include <algorithm>
#include <memory>

#include "cli/presenters/console_frontend.h"
#include "cli/runners/flash_job.h"
#include "cli/runners/page_command.h"
#include "cli/runners/parallel_write.h"
#include "cli/runners/recipe.h"
#include "cli/runners/snapshot_command.h"
#include "cli/runners/station.h"

namespace {

// A synopsis must end in a line feed, as must each line within it: CliUsage splits the text there.
// Without the last one, find would give npos, whose + 1 wraps to 0, and the splitting loop would
// start over instead of ending.
const char* const kUsageCommand =
     "tr-mx8qn-l_cli --port PORT [--id C] [--req] --command CMD [--set N=VALUE]...\n";
const char* const kUsageWrite =
     "tr-mx8qn-l_cli --port PORT [--port PORT]... [--id C] flash-write IMAGE [--address HEX] [--verify]\n"
     "               [--retries N] [--stall-limit S] [--from-piece K | --resume] [--report FILE]\n"
     "               [--log FILE]\n";
const char* const kUsageRead =
     "tr-mx8qn-l_cli --port PORT [--id C] flash-read FILE --size N [--address HEX]\n";
const char* const kUsageSnapshot =
     "tr-mx8qn-l_cli --port PORT [--id C] snapshot FILE [--with-blocks] [--force]\n";
const char* const kUsageCompare =
     "tr-mx8qn-l_cli compare A B | --port PORT [--id C] compare A\n";
const char* const kUsageRun =
     "tr-mx8qn-l_cli --port PORT [--port PORT]... [--id C] [--keep-going] [--retries N] run RECIPE\n";
const char* const kUsageStation =
     "tr-mx8qn-l_cli station --port PORT [--port PORT]... [--count N] [--max-failures K]\n"
     "               [--leave-after S] [--require-serial] flash-write IMAGE ... | run RECIPE ...\n";

const char* const kHelpCommand =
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
     "                 sends it in Set, in Req or in both (\"Set, Req\")\n";
// One paragraph for both flash jobs. The flash-read row carries an empty help text, so CliUsage
// prints this once; a change to either job's options is described here.
const char* const kHelpFlash =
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
     "                     progress line each, then a table: port, result, bytes, time, verify\n";
const char* const kHelpRun =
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
     "  --stall-limit S    run: likewise for every flash step that gives none of its own\n";
// Covers compare as well, whose own row has an empty help text.
const char* const kHelpSnapshot =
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
     "                     the same against the unit as it is now (A's ID unless --id)\n";

const char* const kHelpStation =
     "A production station, unattended: each --port is a slot on whose fixture units are\n"
     "put and taken away, one after another (see man tr-mx8qn-l_cli, STATION):\n"
     "  station JOB        each slot asks ?<id> IA1 every second until a unit answers, runs\n"
     "                     JOB on it (flash-write IMAGE ... or run RECIPE ..., with their\n"
     "                     options), shows PASS or FAIL, files its record (--report), and\n"
     "                     waits for the unit to leave before it waits for the next: a unit\n"
     "                     that stays is never given the job twice. Runs until Ctrl+C or\n"
     "                     SIGTERM (then a summary per slot; status 130 or 143)\n"
     "  --count N          ends once N units in all have had their job\n"
     "  --max-failures K   a slot whose units fail K times in a row stops itself (default\n"
     "                     3); the other slots go on\n"
     "  --leave-after S    a unit has left once it has not answered for S seconds (default 3)\n"
     "  --require-serial   a slot starts a unit only once its serial was scanned\n"
     "  serial scans       each line on standard input names the serial of the next unit:\n"
     "                     SERIAL with one slot, PORT SERIAL with several (a barcode scanner\n"
     "                     types one); the end of standard input only ends the scans\n"
     "  on a terminal, one line per slot and a total line, redrawn; else one line per\n"
     "  event with its UTC time. Exit status: 0 every unit passed, 1 a unit failed or a\n"
     "  slot stopped, 2 a slot's port could not be opened\n";

// Shared by the checks of the command, the flash jobs and the recipe, so that all three refuse in
// the same words. An empty string means that neither option was given.
std::string RefusedBySnapshot(const CliOptions& o) {
    return o.force || o.withBlocks ? "--force and --with-blocks belong to snapshot" : std::string();
}

// A command through the pages.
std::string CheckCommand(const CliOptions& o) {
    // Index 0 is a valid catalogue entry, so the test is for a negative index, the -1 that stands
    // for no command.
    if (o.command < 0) return "--command is required";
    if (std::string reason = RefusedBySnapshot(o); !reason.empty()) return reason;
    // The address is kept as text, so giving it at all is enough to be refused here, even as "0".
    // The size is a number and is judged by its value, where 0 counts as not given.
    if (!o.address.empty() || o.size != 0 || o.verify) return "--address, --size and --verify belong to flash-write and flash-read";
    if (o.fromPiece != 0 || o.resume) return "--from-piece and --resume belong to flash-write and flash-read";
    // Both values have defaults other than 0 (2 tries, 10 seconds), so the values cannot tell
    // whether the user gave them; the separate flags can.
    if (o.retriesGiven || o.stallLimitGiven) return "--retries and --stall-limit belong to flash-write, flash-read and run";
    // A missing port is not judged here: the row's withoutPort field says whether the job can do
    // without one.
    if (o.ports.size() > 1) return "only flash-write takes several --port";
    return {};
}

// Serves both flash rows, with the job deciding which tests apply. The first reason found is the
// one reported, so a missing file is named before any option that does not fit. Example:
// flash-read with a file but no --size passes the file and command tests and stops at "flash-read
// needs --size N".
std::string CheckFlashJob(const CliOptions& o) {
    if (std::string reason = RefusedBySnapshot(o); !reason.empty()) return reason;
    // Taking the word from the table keeps the messages in step with what the user types.
    const std::string name = ConsoleJobOf(o.job).name;
    if (o.file.empty()) return name + (o.job == Job::FlashWrite ? " needs an IMAGE" : " needs a FILE");
    if (o.command >= 0 || o.req || !o.settings.empty()) return name + " does not go with --command, --req or --set";
    if (o.job == Job::FlashWrite && o.size != 0) return "--size belongs to flash-read";
    // The default size is 0, so this refuses a size left out and a size of 0 alike; a read has no
    // other source for its length.
    if (o.job == Job::FlashRead && o.size == 0) return "flash-read needs --size N";
    if (o.job == Job::FlashRead && o.verify) return "--verify belongs to flash-write";
    if (o.job == Job::FlashRead && o.ports.size() > 1) return "flash-read takes one --port";
    // Piece 0 stands for no start piece given, so only a nonzero one collides with --resume.
    if (o.resume && o.fromPiece != 0) return "--resume finds the piece to start at itself: not with --from-piece";
    // The place where a job stopped is kept for one port and unit, so a single start piece cannot
    // serve several units written at once. Without either option flash-write may take several
    // ports.
    if ((o.resume || o.fromPiece != 0) && o.ports.size() > 1) return "--resume and --from-piece take one --port";
    return {};
}

// A recipe takes its commands and jobs from its lines.
std::string CheckRecipe(const CliOptions& o) {
    if (o.file.empty()) return "run needs a RECIPE";
    // --retries and --stall-limit are left out of this list on purpose: a run accepts them and
    // hands them to the flash steps that give none of their own. Several ports are accepted too,
    // one run of the recipe for each.
    if (o.command >= 0 || o.req || !o.settings.empty() || !o.address.empty() || o.size != 0 || o.verify ||
        o.fromPiece != 0 || o.resume) {
        return "run takes its commands and jobs from the recipe: --command, --req, --set, --address, --size, --verify, "
               "--from-piece and --resume go on its lines";
    }
    return RefusedBySnapshot(o);
}

// A job whose check is one function of its options, and whose runner takes
// nothing more than its options.
template <std::string (*Check)(const CliOptions&), int (*Run)(const CliOptions&, const ConsoleStreams&)>
CheckedJob Checked(const CliOptions& options, std::ostream& /*warnings*/) {
    // Check and Run are template arguments, so each pairing becomes a plain function whose address
    // fits the table's check field. A refusal comes with an empty runner; calling that would throw
    // std::bad_function_call, so the caller must look at refusal first.
    if (std::string reason = Check(options); !reason.empty()) return {reason, {}};
    // Only a reference to the options is captured, while the streams arrive when the runner is
    // called. Nothing is run at this point.
    return {{}, [&options](const ConsoleStreams& console) { return Run(options, console); }};
}

// A snapshot's places and the snapshots a compare reads, then what every job checks.
std::string CheckSnapshotInput(const CliOptions& options) {
    // The snapshot's own reason takes precedence: when both checks would refuse, the general one
    // is not reached.
    if (std::string reason = CheckSnapshotFiles(options); !reason.empty()) return reason;
    return CheckJobInput(options);
}

// One port takes the single-job path and two or more the parallel one, so the row needs one runner
// for both.
int RunFlashWrite(const CliOptions& options, const ConsoleStreams& console) {
    return options.ports.size() > 1 ? RunParallelWrite(options, console) : RunFlashJob(options, console);
}

// flash-read has no parallel path, because CheckFlashJob has already refused a second port. The
// wrapper has exactly the signature that Checked expects.
int RunOneFlashJob(const CliOptions& options, const ConsoleStreams& console) { return RunFlashJob(options, console); }

// A station's job is checked as the same job on one port would be.
std::string CheckStation(const CliOptions& o) {
    // Has to come before the row lookup below: Job::None has a row too, that of the command
    // through the pages, so the lookup would not notice that the job is absent.
    if (o.stationJob == Job::None) return "station needs a JOB: flash-write IMAGE or run RECIPE";
    // Asked of the station's own options first, because CheckFlashJob accepts both options when
    // there is one port.
    if (o.resume || o.fromPiece != 0) return "--resume and --from-piece do not go with station: every unit is a new one";
    const CliOptions unit = UnitJobOptions(o);
    // Goes through the table to the unit job's own check, so flash-write ends in CheckFlashJob and
    // run in CheckRecipe, with the same wording as outside a station.
    return ConsoleJobOf(unit.job).checkOptions(unit);
}

// Prepares what all slots share before any unit is served: the options of one unit's job and, for
// run, the loaded recipe. A recipe that fails to load therefore refuses the whole station at the
// start.
CheckedJob CheckedStation(const CliOptions& options, std::ostream& warnings) {
    // Held by shared_ptr because the runner outlives this function and a std::function must be
    // copyable; its copies then share one set of unit options.
    auto unit = std::make_shared<const CliOptions>(UnitJobOptions(options));
    // Stays null for a flash job, and RunStation then receives a null recipe pointer.
    std::shared_ptr<const Recipe> recipe;
    if (unit->job == Job::Recipe) {
        std::string reason;
        std::optional<Recipe> loaded = LoadRecipe(*unit, &reason, warnings);
        if (!loaded) return {reason, {}};
        recipe = std::make_shared<const Recipe>(std::move(*loaded));
    }
    // Comes after the recipe is loaded, so a bad recipe is reported ahead of a problem with the
    // other inputs.
    if (std::string reason = CheckJobInput(*unit); !reason.empty()) return {reason, {}};
    // unit and recipe are captured by value, which keeps both alive as long as the runner. The
    // station's own options are captured by reference and remain the caller's to keep.
    return {{}, [&options, unit, recipe](const ConsoleStreams& console) {
                return RunStation(options, *unit, recipe.get(), console);
            }};
}

// The whole recipe is checked, every line, before any port is looked for.
CheckedJob CheckedRecipe(const CliOptions& options, std::ostream& warnings) {
    // Filled by LoadRecipe when it returns no recipe, and used again below for the result of the
    // input check.
    std::string reason;
    std::optional<Recipe> recipe = LoadRecipe(options, &reason, warnings);
    if (!recipe) return {reason, {}};
    if (reason = CheckJobInput(options); !reason.empty()) return {reason, {}};
    // The recipe is moved to the heap as const, so copies of the runner share it and no run can
    // change the steps that another one reads.
    auto loaded = std::make_shared<const Recipe>(std::move(*recipe));
    return {{}, [&options, loaded](const ConsoleStreams& console) {
                // Port count alone picks the runner, as in RunFlashWrite; both read the same
                // loaded recipe.
                return options.ports.size() > 1 ? RunParallelRecipe(options, *loaded, console)
                                                : RunRecipe(options, *loaded, console);
            }};
}

}  // namespace

// The table is a local static, built on the first call, with the initialization guarded by the
// language when threads race for it. Row order is visible to the user: the synopses in --help and
// the list of StepKinds follow it, while paragraphs and JobNames go by helpPlace.
const std::vector<ConsoleJob>& ConsoleJobs() {
    // After the four texts' leading job and name fields come help place, recipe step and
    // withoutPort. Example: run has place 2 and snapshot 3, so run is listed first although its
    // row stands later. The command and the two flash jobs may be recipe steps, and compare is the
    // one row that can do without a port.
    static const std::vector<ConsoleJob> table = {
        {Job::None, "", kUsageCommand, kHelpCommand, 0, true, false, CheckCommand,
         Checked<CheckCommandInput, RunCommandJob>},
        {Job::FlashWrite, "flash-write", kUsageWrite, kHelpFlash, 1, true, false, CheckFlashJob,
         Checked<CheckJobInput, RunFlashWrite>},
        {Job::FlashRead, "flash-read", kUsageRead, "", 1, true, false, CheckFlashJob, Checked<CheckJobInput, RunOneFlashJob>},
        {Job::Snapshot, "snapshot", kUsageSnapshot, kHelpSnapshot, 3, false, false, CheckSnapshotJob,
         Checked<CheckSnapshotInput, RunSnapshotJob>},
        {Job::Compare, "compare", kUsageCompare, "", 3, false, true, CheckSnapshotJob,
         Checked<CheckSnapshotInput, RunSnapshotJob>},
        {Job::Recipe, "run", kUsageRun, kHelpRun, 2, false, false, CheckRecipe, CheckedRecipe},
        {Job::Station, "station", kUsageStation, kHelpStation, 4, false, false, CheckStation, CheckedStation},
    };
    return table;
}

// The job must have a row, since the search result is dereferenced without a test for the end. All
// values of Job have one now; a new value needs its row before anything looks it up.
const ConsoleJob& ConsoleJobOf(Job job) {
    const auto& table = ConsoleJobs();
    return *std::find_if(table.begin(), table.end(), [job](const ConsoleJob& row) { return row.job == job; });
}

const ConsoleJob* ConsoleJobNamed(const std::string& word) {
    const auto& table = ConsoleJobs();
    // The row with the empty name is passed over, so an empty word on the command line does not
    // count as naming the page command. The comparison is exact, letter case included.
    const auto row = std::find_if(table.begin(), table.end(), [&word](const ConsoleJob& r) { return *r.name != 0 && word == r.name; });
    // Points into the static table, so it stays valid and the caller does not free it.
    return row == table.end() ? nullptr : &*row;
}

namespace {

// The rows in the order of their paragraphs in --help.
std::vector<const ConsoleJob*> InHelpOrder() {
    std::vector<const ConsoleJob*> rows;
    // Addresses of the table's own rows are collected, not copies, which is why the loop variable
    // must be a reference.
    for (const ConsoleJob& row : ConsoleJobs()) rows.push_back(&row);
    // Rows may share a place, and the sort has to be stable to keep those in table order:
    // flash-write before flash-read (both 1), snapshot before compare (both 3).
    std::stable_sort(rows.begin(), rows.end(), [](const ConsoleJob* a, const ConsoleJob* b) { return a->helpPlace < b->helpPlace; });
    return rows;
}

// "a, b or c"
std::string Listed(const std::vector<std::string>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        // The separator goes in front of a word, and the last word gets " or ". With three words,
        // i = 1 gives ", " and i = 2 gives " or " because 2 + 1 equals the size. Two words give "a
        // or b", one stands alone, and an empty list gives an empty text.
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

}  // namespace

// With the present rows the result is "flash-write, flash-read, run, snapshot, compare or
// station".
std::string JobNames() {
    std::vector<std::string> names;
    for (const ConsoleJob* row : InHelpOrder()) {
        // The page command has no word to type, and an empty entry would leave a stray comma in
        // the list.
        if (*row->name != 0) names.emplace_back(row->name);
    }
    return Listed(names);
}

std::string StepKinds() {
    std::vector<std::string> kinds;
    for (const ConsoleJob& row : ConsoleJobs()) {
        // Here the nameless row does count, since a recipe line may be a command, so it gets a
        // description in place of its name.
        if (row.recipeStep) kinds.emplace_back(*row.name != 0 ? row.name : "a command");
    }
    return Listed(kinds);
}

const char* CliUsage() {
    // The lambda runs on the first call alone; later calls return the same text. Being static, the
    // string also keeps the returned pointer valid after the function ends.
    static const std::string text = [] {
        std::string usage;
        for (const ConsoleJob& row : ConsoleJobs()) {
            for (size_t start = 0; start < std::string_view(row.usage).size();) {
                // The + 1 steps past the line feed, so the piece copied below includes it and the
                // next search starts at the following line.
                const size_t end = std::string_view(row.usage).find('\n', start) + 1;
                // Both prefixes are 7 columns wide, which keeps the synopses aligned. Just the
                // very first line gets "usage: ", since the text is still empty then; continuation
                // lines of a long synopsis get the blanks as well.
                usage += usage.empty() ? "usage: " : "       ";
                usage.append(row.usage + start, end - start);
                start = end;
            }
        }
        // These calls are not jobs and have no row, so their synopsis is written out here.
        usage += "       tr-mx8qn-l_cli --ports | --list [CMD] | --help | --version\n";
        for (const ConsoleJob* row : InHelpOrder()) {
            // Rows that share another row's paragraph are skipped, which also avoids a doubled
            // blank line. The line feed in front separates the paragraphs.
            if (*row->help != 0) usage.append("\n").append(row->help);
        }
        // Options and rules that hold across jobs follow the job paragraphs. Adding to the
        // std::string first makes this string concatenation; the adjacent literals after it are
        // joined into one at compile time.
        return usage + "\n" +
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
           "                 (a device that exists, a usb: name that one adapter matches,\n"
           "                 a tcp:// port whose server accepts a connection),\n"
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
    }();
    return text.c_str();
}
