// The console program as a script or a terminal runs it, against the
// simulated unit: what goes to which stream, signals, exit statuses.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli_process.h"
#include "cli_program.h"
#include "cli/runners/run_cli.h"
#include "platform/termination.h"
#include "sim_process.h"
#include "support/byte_pattern.h"
#include "support/pty_peer.h"

namespace {

constexpr uint32_t kPiece = 262144;

// The text after the last redraw of the progress line.
std::string LastDrawn(const std::string& err) {
    const size_t end = err.find_last_not_of("\r\n ");
    if (end == std::string::npos) return {};
    const size_t start = err.find_last_of('\r', end);
    return err.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

TEST_F(CliProgram, ProgressOnATerminalOnlyAndTheLogUnchanged) {
    Start();
    const std::string image = File("image.bin", Pattern(600000, 7));
    using To = CliProcess::ErrorTo;
    const CliResult pages = RunCliProcess(OnPort({"--command", "IFL", "--set", "1025=" + image}));
    ASSERT_EQ(pages.status, 0) << pages.err;
    EXPECT_EQ(pages.err, "");

    struct Row {
        const char* name;
        std::vector<std::string> args;
        To errorTo;
        bool progress;
    };
    const Row rows[] = {
        {"terminal", {"flash-write", image}, To::Terminal, true},
        {"pipe", {"flash-write", image}, To::Pipe, false},
        {"pipe, asked", {"flash-write", image, "--progress"}, To::Pipe, true},
        {"terminal, quiet", {"flash-write", image, "--quiet"}, To::Terminal, false},
        {"terminal, through the page", {"--command", "IFL", "--set", "1025=" + image}, To::Terminal, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult run = RunCliProcess(OnPort(row.args), row.errorTo);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, pages.out);
        if (!row.progress) {
            EXPECT_EQ(run.err, "");
            continue;
        }
        EXPECT_NE(run.err.find("write 0% - 0.0 of 585.9 KiB"), std::string::npos) << run.err;
        EXPECT_EQ(LastDrawn(run.err).rfind("write 100% - 585.9 of 585.9 KiB", 0), 0u) << run.err;
        EXPECT_NE(LastDrawn(run.err).find("piece 3/3"), std::string::npos) << run.err;
    }
}

// One image into three units at once, one of them with a bad flash cell:
// the others are written whole, the table says which failed, the status too.
TEST_F(CliProgram, SeveralUnitsAtOnceWithOneSummary) {
    const std::vector<uint8_t> image = Pattern(300000, 9);
    const std::string path = File("image.bin", image);
    std::vector<std::unique_ptr<SimProcess>> units;
    std::vector<std::string> args = {"flash-write", path, "--address", "100", "--verify"};
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> simArgs = {"--flash", dir + "/flash" + std::to_string(i) + ".bin"};
        if (i == 1) simArgs.insert(simArgs.end(), {"--bad-cell", "1234"});
        units.push_back(std::make_unique<SimProcess>(simArgs));
        ASSERT_FALSE(units.back()->Path().empty());
        args.insert(args.end(), {"--port", units.back()->Path()});
    }
    const CliResult run = RunCliProcess(args);
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string summary = run.out.substr(run.out.find("port "));
    const std::regex table(
        "port +result +bytes +time +verify\n" +
        units[0]->Path() + " +ok +300000 +\\d+\\.\\d s +verified\n" +
        units[1]->Path() + " +failed: verify +300000 +\\d+\\.\\d s +differs at 4404\n" +
        units[2]->Path() + " +ok +300000 +\\d+\\.\\d s +verified\n");
    EXPECT_TRUE(std::regex_match(summary, table)) << summary;
    // Each unit's log under its port, as one unit's would be.
    EXPECT_NE(run.out.find(units[2]->Path() + ": Transfer [2/2]\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(units[1]->Path() + ": differs at offset 4404 (0x1134)\n"), std::string::npos) << run.out;
    for (int i : {0, 2}) EXPECT_EQ(ReadFile(dir + "/flash" + std::to_string(i) + ".bin", 0x100, image.size()), image);
}

// SIGTERM to the program that runs the units: each unit stops as one would,
// and the table says so.
TEST_F(CliProgram, SeveralUnitsStopTogether) {
    const std::string path = File("image.bin", Pattern(300000, 10));
    std::vector<std::unique_ptr<SimProcess>> units;
    std::vector<std::string> args = {"flash-write", path};
    for (int i = 0; i < 2; ++i) {
        units.push_back(std::make_unique<SimProcess>(
            std::vector<std::string>{"--flash", dir + "/flash" + std::to_string(i) + ".bin", "--baud", "19200"}));
        ASSERT_FALSE(units.back()->Path().empty());
        args.insert(args.end(), {"--port", units.back()->Path()});
    }
    CliProcess cli(args);
    for (const auto& unit : units) ASSERT_TRUE(cli.WaitForOutput(unit->Path() + ": @1 0\n")) << cli.Out() << cli.Err();
    cli.Signal(SIGTERM);
    EXPECT_EQ(cli.Wait(), 143);
    for (const auto& unit : units) {
        EXPECT_TRUE(std::regex_search(cli.Out(), std::regex(unit->Path() + " +stopped by SIGTERM +\\d+ "))) << cli.Out();
        EXPECT_TRUE(PortIsFree(unit->Path()));
    }
}

// Both directions of one cycle on standard error, the log as ever on standard output.
TEST_F(CliProgram, TraceOfOneCycle) {
    Start();
    const CliResult run = RunCliProcess(OnPort({"--trace", "--req", "--command", "IA1"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "@1 0 TR-MX8QN-L\n");
    const std::regex expected(" +\\d+\\.\\d{3} -> \\?1 IA1<CR>\n"
                              " +\\d+\\.\\d{3} <- @1 0 TR-MX8QN-L<CR>\n");
    EXPECT_TRUE(std::regex_match(run.err, expected)) << run.err;
}

// A device the user may not open: the reason, not just the failure. Root
// opens anything, so as root the program runs as nobody.
TEST(CliPermission, AUserWhoMayNotOpenThePortIsToldWhy) {
    const bool root = ::geteuid() == 0;
    if (root && std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "root, and no setpriv to run as another user";
    PtyPeer pty;
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0), 0);
    const std::string command = std::string(root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                                TRMX_CLI_PATH + " --port " + pty.SlavePath() + " --command IA1 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(output, "COMM Port Open Error\ntr-mx8qn-l_cli: " + pty.SlavePath() +
                          ": permission denied (mode 000; serial devices are usually for the dialout group)\n");
}

// A USB adapter's COM number above the port choice's list, which Linux
// reaches through TRMX_COM<n>: a command through the pages and a flash job
// open it alike, and --ports shows the mapping.
TEST_F(CliProgram, AComPortAboveSixteenThroughItsMapping) {
    Start();
    const CliProcess::Environment mapped = {{"TRMX_COM17", sim->Path()}};
    const CliResult command = RunCliProcess({"--port", "COM17", "--command", "IA1"}, CliProcess::ErrorTo::Pipe, mapped);
    EXPECT_EQ(command.status, 0) << command.err;
    EXPECT_EQ(command.out, "@1 0 TR-MX8QN-L\n");
    const std::vector<uint8_t> image = Pattern(300000, 5);
    const CliResult write = RunCliProcess({"--port", "com17", "--quiet", "flash-write", File("image.bin", image), "--verify"},
                                          CliProcess::ErrorTo::Pipe, mapped);
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(Flash(0, image.size()), image);
    const CliResult ports = RunCliProcess({"--ports"}, CliProcess::ErrorTo::Pipe, mapped);
    EXPECT_NE(ports.out.find("\nCOM17\t" + sim->Path() + "\t\tTRMX_COM17\t"), std::string::npos) << ports.out;
}

// Stopped in the middle of a transfer: at once, the port released, the
// status telling the signal, a receive file with whole pieces only.
TEST_F(CliProgram, SignalsEndATransferAtOnce) {
    struct Row {
        const char* name;
        std::vector<std::string> simArgs;
        bool read;
        const char* waitFor;  // on standard output, before the signal
        int signalNumber;
        int status;
        size_t wholePieces;
    };
    const Row rows[] = {
        // 1920 bytes a second: the first piece's payload is on its way for minutes.
        {"paced write, SIGINT", {"--baud", "19200"}, false, "Transfer [1/2]\n@1 0\n", SIGINT, 130, 0},
        {"paced write, SIGTERM", {"--baud", "19200"}, false, "Transfer [1/2]\n@1 0\n", SIGTERM, 143, 0},
        // The second piece stops after 1000 bytes: the read waits in its middle.
        {"paced read, SIGINT",
         {"--baud", "8000000", "--short-payload", "1000", "--fault-on", "2"},
         true, "Data Received\n", SIGINT, 130, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Start(row.simArgs);
        const std::string back = dir + "/back.bin";
        const std::vector<std::string> job = row.read
                                                 ? std::vector<std::string>{"flash-read", back, "--size", "600000"}
                                                 : std::vector<std::string>{"flash-write", File("image.bin", Pattern(300000, 8))};
        CliProcess cli(OnPort(job));
        ASSERT_TRUE(cli.WaitForOutput(row.waitFor)) << cli.Out() << cli.Err();
        cli.Signal(row.signalNumber);
        const auto signalled = std::chrono::steady_clock::now();
        EXPECT_EQ(cli.Wait(), row.status) << cli.Err();
        // The port's close gives the line a second; nothing else may hold it up.
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
        EXPECT_TRUE(PortIsFree(sim->Path()));
        EXPECT_NE(cli.Err().find(row.signalNumber == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"), std::string::npos)
            << cli.Err();
        // And how to go on: from the piece it stopped in.
        EXPECT_NE(cli.Err().find("--from-piece " + std::to_string(row.wholePieces + 1) + "\n"), std::string::npos) << cli.Err();
        if (row.read) {
            EXPECT_EQ(ReadFile(back), ReadFile(dir + "/flash.bin", 0, row.wholePieces * kPiece));
        }
        sim.reset();
    }
}

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// A request to end while the pieces go at full speed (an unpaced unit, a
// 4 MiB image): every job that moves pieces ends at once, with at most the
// piece that was on its way when the signal came. What the program had
// written by the time the signal was sent counts the pieces it had started
// then; a piece it starts after that would have to begin after its next
// system call had taken the signal in, which is where it looks.
TEST_F(CliProgram, AStopAtFullSpeedEndsEveryJobWithThePieceOnItsWay) {
    const std::vector<uint8_t> image = Pattern(16 * kPiece, 16);
    const std::string path = File("image.bin", image);
    const std::string recipe = File("recipe.txt");
    std::ofstream(recipe) << "--command IA1\nflash-write image.bin\n--command IA1\n";
    std::vector<std::unique_ptr<SimProcess>> units;
    for (int i = 0; i < 2; ++i) {
        units.push_back(std::make_unique<SimProcess>(std::vector<std::string>{"--flash", dir + "/flash" + std::to_string(i) + ".bin"}));
        ASSERT_FALSE(units.back()->Path().empty()) << units.back()->ErrorOutput();
    }
    const std::string port = units[0]->Path();
    const std::string other = units[1]->Path();
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* waitFor;               // on standard output, before the signal
        std::vector<std::string> counted;  // what starts a piece, for each unit
        int signalNumber;
        int status;
        const char* never;  // on standard output: what comes only after the job
    };
    const Row rows[] = {
        {"write", {"--port", port, "flash-write", path}, "Transfer [2/16]\n", {"Transfer ["}, SIGINT, 130, "Transfer [16/16]"},
        {"read", {"--port", port, "flash-read", dir + "/back.bin", "--size", "4194304"}, "Transfer [2/16]\n", {"Transfer ["},
         SIGTERM, 143, "Transfer [16/16]"},
        {"the verify's read-back", {"--port", port, "flash-write", path, "--verify"}, "Data Received\nTransfer [2/16]\n",
         {"Transfer ["}, SIGINT, 130, "verified"},
        {"a recipe's step", {"--port", port, "run", recipe}, "2: Transfer [2/16]\n", {"Transfer ["}, SIGINT, 130, "3: "},
        {"several units", {"--port", port, "--port", other, "flash-write", path}, ": Transfer [2/16]\n",
         {port + ": Transfer [", other + ": Transfer ["}, SIGINT, 130, "Transfer [16/16]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CliProcess cli(row.args);
        ASSERT_TRUE(cli.WaitForOutput(row.waitFor)) << cli.Out() << cli.Err();
        cli.SignalAndCollect(row.signalNumber);
        const auto signalled = std::chrono::steady_clock::now();
        std::vector<size_t> started;
        for (const std::string& piece : row.counted) started.push_back(Occurrences(cli.Out(), piece));
        EXPECT_EQ(cli.Wait(), row.status) << cli.Err();
        const auto took = std::chrono::steady_clock::now() - signalled;
        // The piece count is the measure; the bound catches anything else
        // that holds the end up (each piece at full speed takes well under
        // a tenth of it).
        EXPECT_LT(took, std::chrono::milliseconds(2000)) << std::chrono::duration<double>(took).count() << " s";
        for (size_t i = 0; i < row.counted.size(); ++i) {
            EXPECT_LE(Occurrences(cli.Out(), row.counted[i]), started[i] + 1) << row.counted[i] << "\n" << cli.Out();
        }
        EXPECT_EQ(cli.Out().find(row.never), std::string::npos) << cli.Out();
        EXPECT_NE(cli.Err().find(row.signalNumber == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"), std::string::npos)
            << cli.Err();
        for (const auto& unit : units) EXPECT_TRUE(PortIsFree(unit->Path()));
    }
}

// The console run in a child of this process that has been asked to end
// before it starts, as by a signal that comes while it sets out: its
// status and what it said on standard error.
CliResult RunAskedToEnd(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        platform::RequestTermination(SIGINT);
        std::ostringstream out, err;
        const int status = RunCli(args, out, err);
        const std::string said = err.str();
        const bool written = ::write(pipeFds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(written ? status : 99);
    }
    ::close(pipeFds[1]);
    CliResult result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.err.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// Asked to end before any port was opened: the program says it stopped,
// and "port released" only where it had a port to release. A flash job
// does not open its port any more; the page's command runs no page.
TEST_F(CliProgram, PortReleasedIsSaidOnlyWhereAPortWasOpen) {
    Start({"--verbose"});
    const std::string image = File("image.bin", Pattern(1000, 17));
    const std::string none = dir + "/no-such-port";
    const std::string recipe = File("recipe.txt");
    std::ofstream(recipe) << "--command IA1\n";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool released;
    };
    const Row rows[] = {
        {"a flash job, no such port", {"--port", none, "flash-write", image}, false},
        {"a command, no such port", {"--port", none, "--command", "IA1"}, false},
        {"a recipe, no such port", {"--port", none, "run", recipe}, false},
        {"a flash job, the unit's port", {"--port", sim->Path(), "flash-write", image}, false},
        {"a command, the unit's port", {"--port", sim->Path(), "--command", "IA1"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult run = RunAskedToEnd(row.args);
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_NE(run.err.find("tr-mx8qn-l_cli: stopped by SIGINT"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("port released") != std::string::npos, row.released) << run.err;
    }
    EXPECT_EQ(sim->ErrorOutput().find("IA1"), std::string::npos) << "nothing sent";
    EXPECT_EQ(sim->ErrorOutput().find("IFL"), std::string::npos) << "nothing sent";
}

}  // namespace
