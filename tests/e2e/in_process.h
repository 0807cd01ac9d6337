#pragma once
// The console front end in this process against a simulated unit of the
// test's own on a pty: a time limit runs out once the line has been quiet
// for half a second, so that a unit that does not answer costs no real
// minutes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <cstdlib>

#include "cli/run_cli.h"
#include "sim_process.h"
#include "support/manual_clock.h"

using Lines = std::vector<std::string>;

inline Lines SplitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class WithSimulatedUnit : public ::testing::Test {
protected:
    void Start(std::vector<std::string> simArgs = {}) {
        simArgs.insert(simArgs.end(), {"--flash", flash});
        sim = std::make_unique<SimProcess>(simArgs);
        ASSERT_FALSE(sim->Path().empty()) << sim->ErrorOutput();
    }
    int Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", sim->Path()});
        std::ostringstream out, err;
        const int status = RunCli(args, out, err);
        log = SplitLines(out.str());
        errors = err.str();
        return status;
    }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes = {}) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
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

    QuietLineClock clock{0};  // a time limit runs out once the line has gone quiet
    std::string dir = TempFlashPath() + ".d";
    std::string flash = dir + "/flash.bin";
    std::unique_ptr<SimProcess> sim;
    std::string m_previousState;
    Lines log;
    std::string errors;
};
