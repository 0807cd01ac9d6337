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

// Refuses what the job cannot do, before a port is opened: an image that is
// no regular file or over the flash page's limit, the same port twice, a
// port that is a folder. "" when all is well, else the reason.
std::string CheckJobInput(const CliOptions& options);

// Runs the job on the one port of `options`; returns the exit status.
int RunFlashJob(const CliOptions& options, const ConsoleStreams& console);

// The first offset at which the two differ (a shorter one differs where
// it ends); nothing when they are equal.
std::optional<uint64_t> FirstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual);
