#pragma once
// A recipe: a text file of steps that one call runs on a unit in one
// opening of its port. Each line is the arguments of one console call
// without --port: a command ([--req] --command CMD [--set N=VALUE]...), a
// flash job (flash-write IMAGE ..., flash-read FILE --size N ...), or
// "--id C" alone, which changes the unit ID for the steps after it.
//
// The format:
//   - UTF-8 text (a byte order mark at the start is skipped), lines ending
//     in LF or CR LF, each at most 4096 bytes; a NUL byte or a byte that is
//     no UTF-8 makes the file no recipe.
//   - Words are split at blanks (spaces, tabs). A word, or part of one, in
//     double or single quotes keeps its blanks; quotes hold no escapes
//     ("a'b" is a'b, 'say "hi"' is say "hi"). Nothing else is special: no
//     variables, no wildcards, nothing is run.
//   - "#" at the start of a word (the line's first, or after a blank, not in
//     quotes) begins a comment that runs to the end of the line; a "#" inside
//     a word is part of it ("--set 1000=#1" selects entry 1). Blank lines
//     and comments are skipped.
//   - A file name (an image, a send or receive file) that is not absolute
//     is taken from the recipe's folder.
//
// The whole recipe is checked before any port is opened: every line, every
// control and its value on its page, every file to be sent. A bad recipe
// is said as "RECIPE:LINE: reason" and sends nothing.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/options/cli_options.h"
#include "cli/presenters/console_frontend.h"

struct RecipeStep {
    uint32_t line = 0;          // in the recipe, from 1
    std::string text;           // the line's words as given, for the records
    std::optional<char> newId;  // "--id C" alone: the ID from here on
    CliOptions options;         // a command or job, its own values only; its files resolved
    PageRun run;                // a command: what the window is set to
};

struct Recipe {
    std::string name;  // as given
    std::vector<RecipeStep> steps;
    // The steps that talk to the unit (ID changes are not counted).
    size_t Count() const;
};

// Reads and checks the recipe of `options` (its file); nothing, with the
// reason in `reason` ("RECIPE:LINE: ..."), when it cannot run. Values that
// the page reads otherwise are said on `warnings`, and refused under
// --strict.
std::optional<Recipe> LoadRecipe(const CliOptions& options, std::string* reason, std::ostream& warnings);

// The step's options as it runs in `run` under the ID `id`: its own values
// with the run's set by name (its port, the ID, the line's trace, progress,
// status descriptor and records; a flash step's --retries and --stall-limit
// where it gives none of its own).
CliOptions StepOptions(const RecipeStep& step, const CliOptions& run, char id);

class UnitSession;

// Runs the checked recipe on the one port of `options` in one opening of
// the port (with `shared`, on that session, open already and left open); a step that fails ends it (unless --keep-going). The log lines
// on standard output carry their step's line ("12: @1 0"); standard error
// ends with a summary ("recipe.txt: 20 steps, 20 done, 0 failed, 1.3 s").
// Returns the failed step's exit status (with --keep-going the highest),
// 128 + n for a signal, 2 when the port cannot be opened.
int RunRecipe(const CliOptions& options, const Recipe& recipe, const ConsoleStreams& console,
              UnitSession* shared = nullptr);
