#pragma once
// The main job by name on the flash page: what the page is given for a
// write, its read-back and a read, the checks made before any port is
// touched, and the comparison of the read-back with the image.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/console_frontend.h"

// The flash page's runs for the job: the write or the read, and for a
// verified write the read-back of the same range into `readBackPath`.
std::vector<PageRun> JobRuns(const CliOptions& options, const std::string& readBackPath);

// Refuses what the job cannot do, before a port is opened: an image over
// the flash page's limit, the same port twice, a port that is a folder.
// "" when all is well, else the reason.
std::string CheckJobInput(const CliOptions& options);

// The device a port name stands for: COMn mapped, a path as it is.
std::string PortDevice(const std::string& port);

// The first offset at which the two differ (a shorter one differs where
// it ends); nothing when they are equal.
std::optional<uint64_t> FirstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual);

// The bytes of a file; nothing when it cannot be read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);
