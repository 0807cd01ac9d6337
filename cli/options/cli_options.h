#pragma once
// The console front end's command line.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "jobs/job_texts.h"
#include "jobs/page_settings.h"


// The main job by name, run on the flash page, or a recipe of steps.
enum class Job { None, FlashWrite, FlashRead, Recipe, Snapshot, Compare, Station };
// When the transfer's progress line is drawn on standard error.
enum class ProgressMode { Auto, Always, Never };
// What --trace shows of the bytes on the line.
enum class TraceMode { Off, Heads, All };

struct CliOptions {
    std::vector<std::string> ports;  // COMn or device paths; several only for flash-write
    char id = '1';
    bool idGiven = false;  // --id given (a compare with a unit otherwise takes the snapshot's)
    bool req = false;
    int command = -1;  // catalogue index
    std::vector<ControlSetting> settings;
    bool help = false;
    bool list = false;       // --list: the commands, or with a command its page's controls
    bool listPorts = false;  // --ports

    Job job = Job::None;
    std::string file;     // flash-write: the image; flash-read: the receive file; run: the recipe
    bool keepGoing = false;  // run: a step that fails does not end the recipe
    std::string otherFile;    // compare: snapshot B (file is A); snapshot: file is its FILE
    bool force = false;       // snapshot: replaces a file that exists
    bool withBlocks = false;  // snapshot: the block reads too
    std::string address;  // hexadecimal as given; empty: 0
    uint32_t size = 0;    // flash-read: bytes to read
    bool verify = false;
    // Flash jobs: how often a failed piece is tried again (0: as the page);
    // the piece to start at (0: from the first, or as --resume finds it).
    uint32_t retries = 2;
    bool retriesGiven = false;  // --retries given (a recipe's steps take the run's)
    uint32_t fromPiece = 0;
    bool resume = false;
    // Flash jobs: a payload read from the unit that brings no byte for this
    // long fails its piece (0: only the piece's own limit, as on the page).
    uint32_t stallLimitSeconds = 10;
    bool stallLimitGiven = false;  // --stall-limit given (as --retries, for a recipe's steps)
    std::string reportPath;  // --report: one JSON line per unit and job
    std::string logPath;     // --log: the log lines, time-stamped
    uint32_t waitSeconds = 0;  // --wait: how long a named port may take to appear
    bool version = false;

    ProgressMode progress = ProgressMode::Auto;
    TraceMode trace = TraceMode::Off;
    int statusFd = -1;  // progress and outcome as lines for a parent process
    bool strict = false;  // a --set value the page reads otherwise is refused

    std::vector<std::string> args;  // as given, for the command that resumes a job
    // A recipe's step: the recipe as given and the step's line in it (0: none).
    std::string recipeName;
    uint32_t recipeLine = 0;

    // station: the job each unit gets (flash-write or run), the units in
    // all (0: until stopped), the failures in a row that stop a slot, the
    // seconds without an answer after which a unit has left, and whether a
    // unit waits for its scanned serial.
    Job stationJob = Job::None;
    uint32_t count = 0;
    uint32_t maxFailures = 3;
    uint32_t leaveAfterSeconds = 3;
    bool requireSerial = false;
    bool stationValuesGiven = false;  // any of those given (they belong to station)

    const std::string& Port() const { return ports.front(); }
};

// Parses argv[1..]; on failure returns nullopt with a one-line reason.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error);

// What a file word (a job's file, compare's second snapshot) stands for:
// a recipe's line takes it from the recipe's folder.
using FileNamer = std::function<std::string(const std::string& word)>;

// Reads `words` into `options` with the tables of the command line, so that
// a recipe's line means what the same words mean there; each word goes into
// `options.args` as taken (a file word as `fileName` names it). "" or the
// reason (not yet one line).
std::string ReadWords(const std::vector<std::string>& words, CliOptions& options, const FileNamer& fileName = {});

// What the options' job needs and what does not go with it; "" when fine.
std::string CheckOptions(const CliOptions& options);

// The catalogue index that `text` names: 0..32, a command code ("IA1",
// letters in any case), or "debug". -1 when it names none.
int CommandIndex(const std::string& text);

// The port number of "COMn" (1..255, letters in any case), 0 for anything else.
int ComPortNumber(const std::string& text);

// An address as the jobs take it: hexadecimal digits, an optional leading
// "0x", at most 32 bits.
bool IsHexAddress(const std::string& text);

// The option takes a value (the word after it).
bool TakesValue(const std::string& option);

// The text of --help, from the table of the console's jobs.
const char* CliUsage();
