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
#include "support/file_bytes.h"

// The port can be taken by another program at once.
inline bool PortIsFree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class CliProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir);
        // The journal of jobs that ended early stays in the test's folder.
        const char* state = std::getenv("XDG_STATE_HOME");
        m_previousState = state != nullptr ? state : "";
        ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("XDG_STATE_HOME", m_previousState.c_str(), 1);
        sim.reset();
        std::filesystem::remove_all(dir);
    }
    void Start(std::vector<std::string> simArgs = {}) {
        simArgs.insert(simArgs.end(), {"--flash", dir + "/flash.bin"});
        sim = std::make_unique<SimProcess>(simArgs);
        ASSERT_FALSE(sim->Path().empty()) << sim->ErrorOutput();
    }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::vector<std::string> OnPort(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--port", sim->Path()});
        return args;
    }
    // What the unit's flash holds.
    std::vector<uint8_t> Flash(size_t offset, size_t length) const { return ReadFile(dir + "/flash.bin", offset, length); }

    std::string dir = TempFlashPath() + ".d";
    std::unique_ptr<SimProcess> sim;
    std::string m_previousState;
};
