#pragma once
// Waits of the window tests that, when they run out, say which wait it was,
// what it saw last and where the test's screenshots and the program's
// output are: a test that fails once in many runs must be readable from
// that one run. Each test keeps its screenshots in a folder of its own
// (screenshots/Suite.Test in the build folder), emptied when it starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "x_session.h"

namespace guitest {

// The running test's folder for its screenshots and the program's output.
inline std::string ShotFolder() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "no_test";
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised names
    return std::string(TRMX_GUI_SHOT_DIR) + "/" + name;
}

// A file in the running test's folder (made when missing).
inline std::string Shot(const std::string& file) {
    std::error_code ignored;
    std::filesystem::create_directories(ShotFolder(), ignored);
    return ShotFolder() + "/" + file;
}

// Empties the running test's folder: what it then holds is this run's.
inline void StartShotFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(ShotFolder(), ignored);
    std::filesystem::create_directories(ShotFolder(), ignored);
}

inline ::testing::AssertionResult WaitRanOut(const std::string& wait, std::chrono::milliseconds limit,
                                             const std::string& seen) {
    return ::testing::AssertionFailure() << "the wait for " << wait << " ran out after " << limit.count()
                                         << " ms; it last saw: " << (seen.empty() ? "nothing" : seen)
                                         << "; screenshots and the program's output: " << ShotFolder();
}

// Polls `look` until it holds; `look(seen)` writes what it saw into `seen`.
template <class Look>
::testing::AssertionResult Await(const std::string& wait, std::chrono::milliseconds limit, Look look,
                                 std::chrono::milliseconds pace = 50ms) {
    std::string seen;
    if (PollUntil([&] { return look(seen); }, limit, pace)) return ::testing::AssertionSuccess();
    return WaitRanOut(wait, limit, seen);
}

// A mapped window named `name`; its id goes to `window`.
inline ::testing::AssertionResult AwaitWindow(const Desk& desk, const std::string& name,
                                              std::chrono::milliseconds limit, std::optional<std::string>& window) {
    return Await(
        "the window \"" + name + "\"", limit,
        [&](std::string& seen) {
            window = desk.FindWindow(name);
            if (!window) seen = "the windows " + desk.DescribeVisibleWindows();
            return window.has_value();
        },
        100ms);
}

// The program's end with `status`.
inline ::testing::AssertionResult AwaitExit(Process& program, const std::string& after,
                                            std::chrono::milliseconds limit, int status = 0) {
    const std::optional<int> ended = program.WaitFor(limit);
    if (ended == std::optional<int>(status)) return ::testing::AssertionSuccess();
    return WaitRanOut("the program's end with status " + std::to_string(status) + " after " + after, limit,
                      ended ? "status " + std::to_string(*ended) : "the program still running");
}

// The whole of a text file (the program's output); "" when it cannot be read.
inline std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace guitest
