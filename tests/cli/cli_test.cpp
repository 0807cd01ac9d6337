#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <sys/wait.h>

#include "cli/cli_options.h"
#include "cli/run_cli.h"
#include "support/link_fixture.h"
#include "support/manual_clock.h"
#include "support/scripted_peer.h"

namespace {

TEST(CliOptions, NamesOfCommandsAndPorts) {
    struct Row {
        const char* text;
        int index;
    };
    const Row rows[] = {{"IA1", 12}, {"ia1", 12}, {"IFL", 30}, {"N", 29}, {"debug", 32},
                        {"0", 0},    {"32", 32},  {"33", -1},  {"-1", -1}, {"IXX", -1}, {"", -1}};
    for (const Row& row : rows) EXPECT_EQ(CommandIndex(row.text), row.index) << row.text;
    EXPECT_EQ(ComPortNumber("COM1"), 1);
    EXPECT_EQ(ComPortNumber("com16"), 16);
    EXPECT_EQ(ComPortNumber("COM17"), 0);
    EXPECT_EQ(ComPortNumber("/dev/ttyUSB0"), 0);
}

TEST(CliOptions, BadUsageSaysWhy) {
    struct Row {
        std::vector<std::string> args;
        const char* reason;
    };
    const Row rows[] = {
        {{"--command", "IA1"}, "--port is required"},
        {{"--port", "COM1"}, "--command is required"},
        {{"--port", "COM1", "--command", "XYZ"}, "unknown command: XYZ"},
        {{"--port", "COM1", "--command", "IA1", "--id", "12"}, "--id takes one character: 12"},
        {{"--port", "COM1", "--command", "IA1", "--set", "1000"}, "--set takes N=VALUE: 1000"},
        {{"--port", "COM1", "--command", "IA1", "--bogus"}, "unknown option: --bogus"},
        {{"--port"}, "--port needs a value"},
    };
    for (const Row& row : rows) {
        std::string reason;
        EXPECT_FALSE(ParseCliOptions(row.args, &reason));
        EXPECT_EQ(reason, row.reason);
    }
    std::string reason;
    const auto options = ParseCliOptions({"--port", "/dev/x", "--id", "a", "--req", "--command", "debug", "--set",
                                          "1010=!1 IA1 = x"},
                                         &reason);
    ASSERT_TRUE(options) << reason;
    EXPECT_EQ(options->id, 'a');
    EXPECT_TRUE(options->req);
    EXPECT_EQ(options->command, 32);
    ASSERT_EQ(options->settings.size(), 1u);
    EXPECT_EQ(options->settings[0].control, 1010);
    EXPECT_EQ(options->settings[0].value, "!1 IA1 = x");
}

class CliOverPty : public ::testing::Test {
protected:
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", peer.SlavePath()});
        out.str("");
        err.str("");
        return RunCli(args, out, err);
    }
    QuickCloseClock clock;
    PtyPeer peer;
    ScriptedPeer unit{peer};
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(CliOverPty, RunsACommandAndPrintsTheReply) {
    unit.Reply("@a 0 TR-MX8QN-L\r");
    EXPECT_EQ(Run({"--command", "IA1", "--id", "a", "--req"}), 0);
    EXPECT_EQ(unit.Received(), "?a IA1\r");
    EXPECT_EQ(out.str(), "@a 0 TR-MX8QN-L\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(CliOverPty, ReplyBytesGoOutAsTheUnitSentThem) {
    unit.Reply("\x83\x82\x81\x5B\x83\x68\r");  // CP932, not re-encoded
    EXPECT_EQ(Run({"--command", "29"}), 0);
    EXPECT_EQ(unit.Received(), "N\r");
    EXPECT_EQ(out.str(), "\x83\x82\x81\x5B\x83\x68\n");
}

TEST_F(CliOverPty, NoReplyExitsWithOne) {
    ManualClock manual(5000);
    manual.Install();
    unit.Reply(std::nullopt);
    EXPECT_EQ(Run({"--command", "IRT"}), 1);
    EXPECT_EQ(out.str(), "Receive error.\n");
}

TEST_F(CliOverPty, DebugLineFromSet) {
    EXPECT_EQ(Run({"--command", "debug", "--set", "1010=?1 IE3"}), 0);
    ASSERT_TRUE(unit.WaitForBytes(7));
    EXPECT_EQ(unit.Received(), "?1 IE3\r");
    EXPECT_EQ(out.str(), "");
}

TEST_F(CliOverPty, UsageErrorsOfThePageExitWithTwoAndSendNothing) {
    const std::vector<std::string> rows[] = {
        {"--command", "IA1", "--id", "g"},                   // no such ID entry
        {"--command", "debug", "--set", "1999=x"},           // no such control
        {"--command", "IR0", "--set", "1051=64bit"},         // no such entry
        {"--command", "IPT", "--set", "1055=12a"},           // digits only
        {"--command", "IE1", "--set", "1024=many"},          // not a number
    };
    for (const auto& args : rows) {
        EXPECT_EQ(Run(args), 2) << args[1];
        EXPECT_NE(err.str(), "") << args[1];
    }
    EXPECT_TRUE(peer.Drain(std::chrono::milliseconds(50)).empty());
}

TEST(CliPort, APortThatCannotBeOpenedExitsWithTwo) {
    QuickCloseClock clock;
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"--port", "/dev/trmx-no-such-port", "--command", "IA1"}, out, err), 2);
    EXPECT_EQ(err.str(), "COMM Port Open Error\n");
    EXPECT_EQ(out.str(), "");
}

int ExitStatusOf(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CliProgram, HelpAndBadUsage) {
    const std::string cli = TRMX_CLI_PATH;
    EXPECT_EQ(ExitStatusOf(cli + " --help >/dev/null"), 0);
    EXPECT_EQ(ExitStatusOf(cli + " --list | grep -q 'IFL'"), 0);
    EXPECT_EQ(ExitStatusOf(cli + " --command IA1 2>/dev/null"), 2);
}

}  // namespace
