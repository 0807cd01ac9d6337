#pragma once
// A folder of the test's own for a simulated unit's flash and the test's
// files, where the journal of flash jobs that ended early is kept too (not
// in the home folder of whoever runs the tests).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim_process.h"

class UnitFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir);
        const char* state = std::getenv("XDG_STATE_HOME");
        m_previousState = state != nullptr ? state : "";
        ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("XDG_STATE_HOME", m_previousState.c_str(), 1);
        sim.reset();
        std::filesystem::remove_all(dir);
    }
    // The unit, its flash in the folder.
    void Start(std::vector<std::string> simArgs = {}) {
        simArgs.insert(simArgs.end(), {"--flash", flash});
        sim = std::make_unique<SimProcess>(simArgs);
        ASSERT_FALSE(sim->Path().empty()) << sim->ErrorOutput();
    }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes = {}) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::string dir = TempFlashPath() + ".d";
    std::string flash = dir + "/flash.bin";
    std::unique_ptr<SimProcess> sim;

private:
    std::string m_previousState;
};
