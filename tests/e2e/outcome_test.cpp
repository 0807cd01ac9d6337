// The console program never reports a success that did not happen: each way
// a command can end short gives its own exit status, a dead line is noticed
// at once, and nothing a user can point the program at makes it hang or die
// half way through an image.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli_process.h"
#include "cli_program.h"
#include "support/byte_pattern.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

class Outcomes : public CliProgram {};

// A block the unit refuses, in either direction, is a failure even though
// the log adds nothing after the unit's reply.
TEST_F(Outcomes, ARefusedBlockCommandExitsWithOne) {
    Start({"--wrong-id"});
    const std::string edid = File("edid.bin", Pattern(256, 1));
    const std::string back = File("back.bin", {1, 2, 3});
    struct Row {
        const char* name;
        std::vector<std::string> args;
    };
    const Row rows[] = {
        {"Set", {"--command", "IE2", "--set", "1025=" + edid}},
        {"Req", {"--req", "--command", "IE2", "--set", "1027=" + back}},
        {"flash write", {"flash-write", edid}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult run = RunCliProcess(OnPort(row.args));
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.out.find("@2 0\n"), std::string::npos) << run.out;
    }
    EXPECT_TRUE(ReadFile(back).empty());
}

// A table the unit answers with its error reply after the payload is not in
// the unit: the log shows that reply as it came and adds nothing, the exit
// status says it failed. The same upload to a unit that takes it succeeds.
TEST_F(Outcomes, AnUploadRefusedAfterItsPayloadExitsWithOne) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
    };
    const Row rows[] = {
        {"EDID", {"--command", "IE2", "--set", "1025=" + File("edid.bin", Pattern(256, 4))}},
        {"gamma table", {"--command", "IG1", "--set", "1025=" + File("gamma.bin", Pattern(8192, 5))}},
        {"LUT", {"--command", "IGR", "--set", "1000=#1", "--set", "1025=" + File("lut.bin", Pattern(300, 6))}},
    };
    for (const bool refused : {true, false}) {
        Start(refused ? std::vector<std::string>{"--refuse-payload"} : std::vector<std::string>{});
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (refused ? ", refused" : ", taken"));
            const CliResult run = RunCliProcess(OnPort(row.args));
            EXPECT_EQ(run.status, refused ? 1 : 0) << run.err;
            EXPECT_TRUE(run.out.ends_with(refused ? "@1 0\n@1 1\n" : "@1 0\n@1 0\n")) << run.out;
        }
        sim.reset();
    }
}

// The piece's payload went out but the unit did not take it: the image is
// not in the flash, whatever the log says of the pieces before it.
TEST_F(Outcomes, APieceRefusedAfterItsPayloadFailsTheWrite) {
    const std::vector<uint8_t> image = Pattern(4 * 262144, 2);
    const std::string path = File("image.bin", image);
    std::vector<std::unique_ptr<SimProcess>> units;
    // Without retries, as on the page: a refusal that would pass on a second try ends the job.
    std::vector<std::string> args = {"flash-write", path, "--retries", "0"};
    for (int i = 0; i < 2; ++i) {
        std::vector<std::string> simArgs = {"--flash", dir + "/flash" + std::to_string(i) + ".bin"};
        if (i == 1) simArgs.insert(simArgs.end(), {"--refuse-payload", "--fault-on", "2"});
        units.push_back(std::make_unique<SimProcess>(simArgs));
        ASSERT_FALSE(units.back()->Path().empty());
        args.insert(args.end(), {"--port", units.back()->Path()});
    }
    const CliResult both = RunCliProcess(args);
    EXPECT_EQ(both.status, 1) << both.err;
    const std::string summary = both.out.substr(both.out.find("port "));
    EXPECT_TRUE(std::regex_search(summary, std::regex(units[0]->Path() + " +ok "))) << summary;
    EXPECT_TRUE(std::regex_search(summary, std::regex(units[1]->Path() + " +failed at piece 2/4 "))) << summary;
    EXPECT_EQ(ReadFile(dir + "/flash0.bin", 0, image.size()), image);

    // One unit alone: its log ends with the unit's refusal and nothing of ours.
    Start({"--refuse-payload", "--fault-on", "2"});
    const CliResult one = RunCliProcess(OnPort({"flash-write", path, "--retries", "0"}));
    EXPECT_EQ(one.status, 1) << one.err;
    EXPECT_TRUE(one.out.ends_with("Transfer [2/4]\n@1 0\n@1 1\n")) << one.out;
}

// A line that hangs up is noticed at once, not when the wait's limit (up to
// 512 s for a flash piece) runs out, and standard error says which line.
TEST_F(Outcomes, AHangUpEndsTheWaitAtOnce) {
    struct Row {
        const char* name;
        std::vector<std::string> simArgs;
        bool read;
        const char* lastLines;
    };
    const Row rows[] = {
        // "!1 IFL 000000 1000<CR>" and the 1000 bytes of the piece: the unit hangs up instead of answering.
        {"waiting for the reply after a payload", {"--hangup-after", "1019"}, false, "@1 0\nReceive error.\n"},
        // "@1 0<CR>" and 1000 bytes of the 262144 the piece holds.
        {"in the middle of a piece read", {"--hangup-after-sent", "1005"}, true, "@1 0\nReceive error.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Start(row.simArgs);
        const std::vector<std::string> job = row.read
                                                 ? std::vector<std::string>{"flash-read", dir + "/back.bin", "--size", "300000"}
                                                 : std::vector<std::string>{"flash-write", File("image.bin", Pattern(1000, 3))};
        const auto start = SteadyClock::now();
        const CliResult run = RunCliProcess(OnPort(job));
        // The port's close gives the line its second; the 10 s of a reply's limit would show.
        EXPECT_LT(SteadyClock::now() - start, 5s);
        EXPECT_EQ(run.status, 1) << run.err;
        const std::string out = run.out;
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), std::strlen(row.lastLines))), row.lastLines) << out;
        EXPECT_NE(run.err.find("the line failed: " + sim->Path()), std::string::npos) << run.err;
        sim.reset();
    }
}

// Runs the program with its standard output, or its status descriptor, a
// pipe that nobody reads; standard error goes to `errPath`.
int RunWithDeadReader(const std::vector<std::string>& args, bool statusFd, const std::string& errPath) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    ::close(pipeFds[0]);  // nobody will ever read it
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], statusFd ? 3 : STDOUT_FILENO);
    if (statusFd) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = {TRMX_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// `... | head -1`, or a parent that stopped reading: the write goes on to
// its end, the unit is left whole, and the status still says how it ended.
TEST_F(Outcomes, AReaderThatHasGoneDoesNotStopTheWrite) {
    const std::vector<uint8_t> image = Pattern(600000, 4);
    const std::string path = File("image.bin", image);
    const std::string errPath = dir + "/err.txt";
    // Nothing of the verify may be left in the temporary folder.
    const std::string tmp = dir + "/tmp";
    std::filesystem::create_directories(tmp);
    ASSERT_EQ(::setenv("TMPDIR", tmp.c_str(), 1), 0);
    for (const bool statusFd : {false, true}) {
        SCOPED_TRACE(statusFd ? "status descriptor" : "standard output");
        Start();
        std::vector<std::string> args = OnPort({"flash-write", path, "--verify"});
        if (statusFd) args.insert(args.end(), {"--status-fd", "3"});
        EXPECT_EQ(RunWithDeadReader(args, statusFd, errPath), 0) << std::filesystem::file_size(errPath) << " bytes on stderr";
        EXPECT_EQ(Flash(0, image.size()), image);
        sim.reset();
        // A failure is still a failure.
        Start({"--wrong-id"});
        EXPECT_EQ(RunWithDeadReader(OnPort({"flash-write", path}), statusFd, errPath), 1);
        sim.reset();
    }
    ::unsetenv("TMPDIR");
    // No read-back file left behind in the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// A FIFO as the image: refused with its reason before the port is opened,
// at once, where it would hold the program (and the port) for ever.
TEST_F(Outcomes, AnImageThatIsNoRegularFileIsRefusedAtOnce) {
    Start();
    const std::string fifo = dir + "/image.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& image : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(image);
        CliProcess cli(OnPort({"flash-write", image}));
        EXPECT_EQ(cli.Wait(10s), 2);
        EXPECT_NE(cli.Err().find("is not a regular file"), std::string::npos) << cli.Err();
        EXPECT_EQ(cli.Out(), "");
    }
    EXPECT_EQ(Flash(0, 16), std::vector<uint8_t>(16, 0xFF));  // the unit never saw a piece
}

// The image changes on disk while it is written: the verify compares the
// read-back with what went out, so a unit that holds it is "verified".
TEST_F(Outcomes, VerifyComparesWithTheImageAsItWentOut) {
    Start({"--baud", "2000000"});
    const std::vector<uint8_t> image = Pattern(300000, 5);
    const std::string path = File("fpga.rbf", image);
    CliProcess cli(OnPort({"flash-write", path, "--verify"}));
    ASSERT_TRUE(cli.WaitForOutput("Transfer [1/2]\n")) << cli.Err();
    File("fpga.rbf", Pattern(400000, 6));  // another build lands meanwhile, longer too
    EXPECT_EQ(cli.Wait(), 0) << cli.Err();
    EXPECT_NE(cli.Out().find("verified\n"), std::string::npos) << cli.Out();
    EXPECT_EQ(Flash(4, image.size()), image);
}

// A value the page reads as something else is said; --strict refuses it
// before anything is sent.
TEST_F(Outcomes, ValuesThePageReadsOtherwise) {
    Start();
    const std::vector<uint8_t> image = Pattern(1000, 7);
    const std::string path = File("image.bin", image);
    const std::vector<std::string> write = {"--command", "IFL", "--set", "1025=" + path, "--set", "1049=10zz"};

    std::vector<std::string> strict = write;
    strict.push_back("--strict");
    const CliResult refused = RunCliProcess(OnPort(strict));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("control 1049: '10zz' reads as 10"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(Flash(0x10, image.size()), std::vector<uint8_t>(image.size(), 0xFF));  // never written

    const CliResult noted = RunCliProcess(OnPort(write));
    EXPECT_EQ(noted.status, 0) << noted.err;
    EXPECT_EQ(noted.err, "tr-mx8qn-l_cli: control 1049: '10zz' reads as 10\n");
    EXPECT_EQ(Flash(0x10, image.size()), image);

    const CliResult clamped = RunCliProcess(OnPort({"--command", "I55", "--set", "1015=99999"}));
    EXPECT_EQ(clamped.status, 0) << clamped.err;
    EXPECT_TRUE(std::regex_match(clamped.err, std::regex("tr-mx8qn-l_cli: control 1015: '99999' reads as -?\\d+\n")))
        << clamped.err;
    const CliResult exact = RunCliProcess(OnPort({"--command", "I55", "--set", "1015=-12", "--strict"}));
    EXPECT_EQ(exact.status, 0) << exact.err;
    EXPECT_EQ(exact.err, "");
}

// A full disk under a read: the receive file keeps the whole pieces before
// it, never part of one. Needs a small file system of its own: root mounts
// one; elsewhere the test cannot make a disk full and says so.
TEST_F(Outcomes, AFullDiskKeepsWholePiecesOnly) {
    const std::string small = dir + "/small";
    std::filesystem::create_directories(small);
    if (::geteuid() != 0 || ::mount("trmx", small.c_str(), "tmpfs", 0, "size=400k") != 0) {
        GTEST_SKIP() << "a small tmpfs needs root and the right to mount (" << std::strerror(errno) << ")";
    }
    Start();
    const std::string back = small + "/back.bin";
    const CliResult run = RunCliProcess(OnPort({"flash-read", back, "--size", "786432"}));
    const std::vector<uint8_t> kept = ReadFile(back);
    ::umount(small.c_str());
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("File Write Error."), std::string::npos) << run.err;
    EXPECT_EQ(kept.size(), 262144u);
}

}  // namespace
