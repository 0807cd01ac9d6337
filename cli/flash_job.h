#pragma once
// The main job by name: a flash write (with its verify) or a flash read, run
// as the flash transfer itself on a unit session of its own, without the
// window: the same lines, bytes and files as the flash page, the checks
// made before any port is touched, and the comparison of the read-back
// with the image.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/console_frontend.h"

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

// A file a Req writes into: "" for a regular file, and for one that does
// not exist yet; else the reason (a FIFO, a device or a folder could hold
// the program, and the port, for ever, or is no place for the bytes).
std::string CheckReceiveFile(const std::string& path);

// An image the flash page could send: "" for a regular file within its
// limit, and for one that does not exist (the page says so when it runs);
// else the reason.
std::string CheckImageFile(const std::string& path);

class UnitSession;
class LineTrace;

// Runs the job on the one port of `options`; returns the exit status. With
// `shared`, on that session, open already and left open (a recipe's step).
int RunFlashJob(const CliOptions& options, const ConsoleStreams& console, UnitSession* shared = nullptr);

// Opens the port of `options` for `session`, with `trace` as its line's
// observer when --trace asks for it (several units may open theirs at once).
bool OpenUnitPort(UnitSession& session, const CliOptions& options, LineTrace& trace);

// The first offset at which the two differ (a shorter one differs where
// it ends); nothing when they are equal.
std::optional<uint64_t> FirstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual);
