#pragma once
// The console program against a simulated unit of the test's own: a folder
// for the unit's flash and the test's files, and the arguments that name
// the unit's port.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "sim_process.h"
#include "unit_folder.h"
#include "support/file_bytes.h"

// The port can be taken by another program at once.
inline bool PortIsFree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class CliProgram : public UnitFolder {
protected:
    std::vector<std::string> OnPort(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--port", sim->Path()});
        return args;
    }
    // What the unit's flash holds.
    std::vector<uint8_t> Flash(size_t offset, size_t length) const { return ReadFile(flash, offset, length); }
};
