// The window program where there is no screen for it: one line on standard
// error and status 2, before GTK could crash it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "x_session.h"

namespace {

using namespace guitest;

struct NoDisplayCase {
    const char* display;   // the value of DISPLAY ("" counts as not set)
    const char* expected;  // a part of the line
};

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

// A display number no server here takes: X servers count from 0 upwards.
constexpr const char* kUnservedDisplay = ":4000";

TEST_P(NoDisplayTest, PrintsOneLineSayingWhatWasTriedAndEndsWithStatusTwo) {
    const NoDisplayCase& c = GetParam();
    // Standard error joins standard output, which the helper collects.
    const CommandResult result = RunCommand({"/bin/sh", "-c", "exec \"$0\" 2>&1", TRMX_TOOL_PATH},
                                            {{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", ""}}, 10s);
    EXPECT_EQ(result.status, 2) << result.out;
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
    EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("tr-mx8qn-l_cli"), std::string::npos) << "no way out named: " << result.out;
    EXPECT_EQ(result.out.find("CRITICAL"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplayTest,
                         ::testing::Values(NoDisplayCase{"", "DISPLAY is not set"},
                                           NoDisplayCase{kUnservedDisplay, "cannot open display \":4000\""}));

TEST(NoDisplay, HelpNeedsNoDisplay) {
    const CommandResult result = RunCommand({TRMX_TOOL_PATH, "--help"}, {{"DISPLAY", ""}}, 10s);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("--all-commands"), std::string::npos) << result.out;
}

}  // namespace
