#pragma once
// The console's snapshot of a unit's settings (`snapshot FILE`) and its
// comparison of two snapshots, or of one with a unit (`compare A B`,
// `compare A --port PORT`). The requests, their run through the window's
// pages and the comparison are the snapshot job's (jobs/snapshot_job.h),
// the file the application's (app/snapshot_files.h); this is the console's
// side of them: the options, the window played as an operator would, and
// what the run says, presented.
#include <string>

#include "cli/options/cli_options.h"
#include "cli/presenters/console_frontend.h"

inline bool IsSnapshotJob(Job job) { return job == Job::Snapshot || job == Job::Compare; }

// What a snapshot or a compare needs and what does not go with it; "" when
// the options are fine.
std::string CheckSnapshotJob(const CliOptions& options);

// The snapshot's files, checked before any port is waited for or opened:
// the place a snapshot goes (a folder there, one that is missing or cannot
// be written, an existing file without --force), the snapshots a compare
// reads; "" when they are fine.
std::string CheckSnapshotFiles(const CliOptions& options);

// Exit status: snapshot 0 every request answered, 1 a request without a
// reply (recorded so in the file), a line that failed or a unit that does
// not answer (no file), 2 bad usage, a file that exists (without --force)
// or cannot be written, a port that cannot be opened; compare 0 no
// difference, 1 differences, 2 bad input or no snapshot of the unit; both
// 128 + the signal when one ended them.
int RunSnapshotJob(const CliOptions& options, const ConsoleStreams& console);
