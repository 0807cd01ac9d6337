#pragma once
// The console's runner of the flash job (a flash write with its verify, or
// a flash read): the options become the job's values, and what the job
// reports becomes the console's lines, progress line, status lines and
// records. The checks are made before any port is touched.
#include <string>

#include "cli/options/cli_options.h"
#include "cli/presenters/console_frontend.h"
#include "jobs/flash_job.h"

// Refuses what the job cannot do, before any wait and before a port is
// opened: an image that is no regular file or over the flash page's limit,
// a receive file that exists and is no regular file, a piece past the
// last, the same port twice, a port that is a folder, a record file that
// is one of the job's files. "" when all is well, else the reason. A
// recipe's step is checked with it too.
std::string CheckJobInput(const CliOptions& options);

// The same for a command through the pages: the receive file a Req names,
// the record files.
std::string CheckCommandInput(const CliOptions& options);

class UnitSession;
class LineTrace;

// Runs the job on the one port of `options`; returns the exit status. With
// `shared`, on that session, open already and left open (a recipe's step).
int RunFlashJob(const CliOptions& options, const ConsoleStreams& console, UnitSession* shared = nullptr);

// Opens the port of `options` for `session`, with `trace` as its line's
// observer when --trace asks for it (several units may open theirs at once).
bool OpenUnitPort(UnitSession& session, const CliOptions& options, LineTrace& trace);
