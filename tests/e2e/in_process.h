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

#include "cli/runners/run_cli.h"
#include "sim_process.h"
#include "unit_folder.h"
#include "support/manual_clock.h"

using Lines = std::vector<std::string>;

inline Lines SplitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class WithSimulatedUnit : public UnitFolder {
protected:
    int Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", sim->Path()});
        std::ostringstream out, err;
        const int status = RunCli(args, out, err);
        log = SplitLines(out.str());
        errors = err.str();
        return status;
    }
    QuietLineClock clock{0};  // a time limit runs out once the line has gone quiet
    Lines log;
    std::string errors;
};
