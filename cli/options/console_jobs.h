#pragma once
// The console's jobs, one row each: the word that names it, its lines of
// --help, what its options need, the check of its inputs made before any
// wait and before a port is opened, and what runs it. --help, the parser,
// the recipe's lines and RunCli all read this one table; a new job is one
// row here and a file of its own.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/options/cli_options.h"

struct ConsoleStreams;

// A job whose inputs passed their checks, ready to run on its ports.
using JobRunner = std::function<int(const ConsoleStreams& console)>;

// What the check of a job's inputs found: a refusal ("" when none), else
// the runner. Readings that only warn go to `warnings`.
struct CheckedJob {
    std::string refusal;
    JobRunner run;
};

struct ConsoleJob {
    Job job;
    // The word that names it; "" for the command through the pages.
    const char* name;
    // Its synopsis at the top of --help, each line without the 7 columns
    // in front of it ("usage: " or blanks).
    const char* usage;
    // Its paragraph of --help; "" when it shares the paragraph of another.
    const char* help;
    // Where its paragraph stands among the others, and where its name
    // stands when the names are listed (a word that names no job).
    int helpPlace;
    // A recipe's line may be this job.
    bool recipeStep;
    // It can run without any --port.
    bool withoutPort;
    // What its options need and what does not go with them; "" when fine.
    std::string (*checkOptions)(const CliOptions& options);
    // Its files and ports, before any wait or opening; the runner when fine.
    CheckedJob (*check)(const CliOptions& options, std::ostream& warnings);
};

const std::vector<ConsoleJob>& ConsoleJobs();
const ConsoleJob& ConsoleJobOf(Job job);
// The job named `word`; nullptr when none is.
const ConsoleJob* ConsoleJobNamed(const std::string& word);
// "flash-write, flash-read, run, snapshot or compare": the names in --help's order.
std::string JobNames();
// "a command, flash-write or flash-read": what a recipe's line may be.
std::string StepKinds();
