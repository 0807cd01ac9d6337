/*
 * Checks the command line program from option parsing up to whole runs. Parsing tests call
 * ParseCliOptions and compare its result or the reason it gives; listing tests read the output of
 * RunCli; port tests run it against a pty, with the unit's replies queued before the call. The
 * exit codes tell the outcomes apart: 0 for success, 1 when no reply came, 2 for bad usage or a
 * port that cannot be opened. PortsFile adds a private configuration folder and environment
 * variables, and the last test starts the built program through the shell.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/options/cli_options.h"
#include "cli/runners/run_cli.h"
#include "cli/runners/station.h"
#include "link/com_ports.h"
#include "support/link_fixture.h"
#include "support/manual_clock.h"
#include "support/scripted_peer.h"

namespace {

TEST(CliOptions, NamesOfCommandsAndPorts) {
    struct Row {
        const char* text;
        int index;
    };
    // A name matches in upper or lower case, and a number counts as the catalogue index itself, so
    // "32" and "debug" are the same command. 33 is past the last index and gives -1, like an
    // unknown or empty name.
    const Row rows[] = {{"IA1", 12}, {"ia1", 12}, {"IFL", 30}, {"N", 29}, {"debug", 32},
                        {"0", 0},    {"32", 32},  {"33", -1},  {"-1", -1}, {"IXX", -1}, {"", -1}};
    for (const Row& row : rows) EXPECT_EQ(CommandIndex(row.text), row.index) << row.text;
    // Any COMn Windows may give a port (USB adapters get COM17 and up), and
    // nothing that only looks like one: those are device paths.
    const Row ports[] = {{"COM1", 1},         {"com16", 16},   {"COM17", 17},   {"com255", 255},  {"CoM123", 123},
                         {"COM01", 1},        {"COM0", 0},     {"COM", 0},      {"COM256", 0},    {"COM1x", 0},
                         {"COM-1", 0},        {"COM+1", 0},    {"COM 1", 0},    {"COM1 ", 0},     {"XCOM1", 0},
                         {"COM4294967313", 0}, {"COM99999999999999999999", 0}, {"/dev/ttyUSB0", 0}, {"", 0}};
    // Here 0 means not a COM port. COM4294967313 is 2^32 + 17, which would pass for COM17 if the
    // number were allowed to wrap in 32 bits.
    for (const Row& row : ports) EXPECT_EQ(ComPortNumber(row.text), row.index) << row.text;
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
        // A script's unset variable: never some port by default.
        {{"--port", "", "--command", "IA1"}, "--port takes COMn, a device path or usb:..., not ''"},
        {{"--port", " \t ", "--command", "IA1"}, "--port takes COMn, a device path or usb:..., not ' \\t '"},
    };
    for (const Row& row : rows) {
        // Declared inside the loop, so that a text left by one row cannot satisfy the next.
        std::string reason;
        EXPECT_FALSE(ParseCliOptions(row.args, &reason));
        EXPECT_EQ(reason, row.reason);
    }
    std::string reason;
    // The setting is split at its first '=': 1010 is the control, and the rest, with its own '='
    // and blanks, is the value.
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

// A reason quotes what it refuses; what the script passed may hold control
// bytes (a file name with a newline, a terminal's escape): the reason stays
// one line and shows them as escapes. UTF-8 passes as it is.
TEST(CliOptions, AReasonStaysOneLineWhateverItQuotes) {
    struct Row {
        std::vector<std::string> args;
        const char* reason;
    };
    // The doubled backslashes stand for the two characters the reason must contain, such as a
    // backslash and an n, where the arguments hold the real control byte.
    const Row rows[] = {
        {{"x\n"}, "unknown sub-command: x\\n (flash-write, flash-read, run, snapshot, compare or station)"},
        {{"--port", "COM1", "--command", "IA\r\n1"}, "unknown command: IA\\r\\n1"},
        {{"--port", "COM1", "--command", "IA1", "--\x1b[2J"}, "unknown option: --\\x1B[2J"},
        {{"--port", "COM1", "--command", "IA1", "--id", "\t\x7f"}, "--id takes one character: \\t\\x7F"},
        {{"--port", "COM1", "flash-write", "a", "b\xC3\xA9"}, "unexpected argument: b\xC3\xA9"},
    };
    for (const Row& row : rows) {
        std::string reason;
        EXPECT_FALSE(ParseCliOptions(row.args, &reason));
        EXPECT_EQ(reason, row.reason);
    }
}

TEST(CliOptions, JobsTakeTheirOptionsBeforeOrAfterThem) {
    struct Row {
        std::vector<std::string> args;
        Job job;
        std::string file;
        std::string address;
        uint32_t size;
        bool verify;
        size_t ports;
    };
    // The address stays text as typed, with or without 0x, while the size is converted to a
    // number. ffffffff is the largest address that 32 bits can hold.
    const Row rows[] = {
        {{"--port", "COM1", "flash-write", "a.rbf"}, Job::FlashWrite, "a.rbf", "", 0, false, 1},
        {{"flash-write", "a.bin", "--verify", "--port", "COM1", "--address", "0x1F"}, Job::FlashWrite, "a.bin", "0x1F", 0, true, 1},
        {{"--port", "COM1", "--port", "/dev/x", "flash-write", "--id", "b", "a.bin"}, Job::FlashWrite, "a.bin", "", 0, false, 2},
        {{"flash-read", "b.bin", "--size", "600000", "--port", "COM2", "--address", "ffffffff"}, Job::FlashRead, "b.bin", "ffffffff", 600000, false, 1},
    };
    for (const Row& row : rows) {
        std::string reason;
        const auto options = ParseCliOptions(row.args, &reason);
        ASSERT_TRUE(options) << reason;
        EXPECT_EQ(options->job, row.job);
        EXPECT_EQ(options->file, row.file);
        EXPECT_EQ(options->address, row.address);
        EXPECT_EQ(options->size, row.size);
        EXPECT_EQ(options->verify, row.verify);
        EXPECT_EQ(options->ports.size(), row.ports);
    }
}

// The stall limit of a payload read from the unit: 10 s unless given, 0
// for the piece's own limit only, never beyond that limit.
TEST(CliOptions, StallLimitTakesWholeSecondsUpToAPiecesLimit) {
    struct Row {
        std::vector<std::string> given;
        std::optional<uint32_t> seconds;  // nothing: refused
    };
    // 512 is the last value taken and 513 the first refused. 0 is a value of its own, not the same
    // as leaving the option out, which gives 10.
    const Row rows[] = {
        {{}, 10}, {{"--stall-limit", "0"}, 0}, {{"--stall-limit", "3"}, 3}, {{"--stall-limit", "512"}, 512},
        {{"--stall-limit", "513"}, std::nullopt}, {{"--stall-limit", "-1"}, std::nullopt},
        {{"--stall-limit", "2.5"}, std::nullopt}, {{"--stall-limit", ""}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.given));
        std::vector<std::string> args = {"--port", "COM1", "flash-read", "b.bin", "--size", "1000"};
        args.insert(args.end(), row.given.begin(), row.given.end());
        std::string reason;
        const auto options = ParseCliOptions(args, &reason);
        if (!row.seconds) {
            EXPECT_FALSE(options);
            EXPECT_EQ(reason, "--stall-limit takes whole seconds from 0 to 512: " + row.given[1]);
            continue;
        }
        ASSERT_TRUE(options) << reason;
        EXPECT_EQ(options->stallLimitSeconds, *row.seconds);
    }
}

TEST(CliOptions, JobsRefuseWhatDoesNotFit) {
    struct Row {
        std::vector<std::string> args;
        const char* reason;
    };
    // Several rows sit right at an edge: 4294967296 is 2^32, one above the largest size, and the
    // address 100000000 is the same number in hexadecimal. Others are well formed word by word but
    // clash: an option of another job, a second port for a job that takes one, a station inside a
    // station.
    const Row rows[] = {
        {{"--port", "COM1", "flash-erase", "a"}, "unknown sub-command: flash-erase (flash-write, flash-read, run, snapshot, compare or station)"},
        {{"--port", "COM1", "flash-write"}, "flash-write needs an IMAGE"},
        {{"--port", "COM1", "flash-read", "--size", "5"}, "flash-read needs a FILE"},
        {{"--port", "COM1", "flash-read", "b"}, "flash-read needs --size N"},
        {{"--port", "COM1", "flash-read", "b", "--size", "0"}, "--size takes a number of bytes from 1 to 4294967295: 0"},
        {{"--port", "COM1", "flash-read", "b", "--size", "+5"}, "--size takes a number of bytes from 1 to 4294967295: +5"},
        {{"--port", "COM1", "flash-read", "b", "--size", "4294967296"}, "--size takes a number of bytes from 1 to 4294967295: 4294967296"},
        {{"--port", "COM1", "flash-write", "a", "--address", "12g"}, "--address takes a hexadecimal number of 32 bits: 12g"},
        {{"--port", "COM1", "flash-write", "a", "--address", "0x"}, "--address takes a hexadecimal number of 32 bits: 0x"},
        {{"--port", "COM1", "flash-write", "a", "--address", "100000000"}, "--address takes a hexadecimal number of 32 bits: 100000000"},
        {{"--port", "COM1", "flash-write", "a", "b"}, "unexpected argument: b"},
        {{"--port", "COM1", "flash-write", "a", "--size", "4"}, "--size belongs to flash-read"},
        {{"--port", "COM1", "flash-read", "b", "--size", "4", "--verify"}, "--verify belongs to flash-write"},
        {{"--port", "COM1", "--port", "COM2", "flash-read", "b", "--size", "4"}, "flash-read takes one --port"},
        {{"--port", "COM1", "flash-write", "a", "--command", "IA1"}, "flash-write does not go with --command, --req or --set"},
        {{"--port", "COM1", "--command", "IA1", "--verify"}, "--address, --size and --verify belong to flash-write and flash-read"},
        {{"--port", "COM1", "--port", "COM2", "--command", "IA1"}, "only flash-write takes several --port"},
        {{"--port", "COM1", "--command", "IA1", "--retries", "1"}, "--retries and --stall-limit belong to flash-write, flash-read and run"},
        {{"--port", "COM1", "--command", "IA1", "--stall-limit", "5"}, "--retries and --stall-limit belong to flash-write, flash-read and run"},
        {{"--port", "COM1", "snapshot", "s.snap", "--retries", "1"}, "--retries and --stall-limit belong to flash-write, flash-read and run"},
        {{"--port", "COM1", "compare", "s.snap", "--stall-limit", "5"}, "--retries and --stall-limit belong to flash-write, flash-read and run"},
        {{"--port", "COM1", "run", "r", "--force"}, "--force and --with-blocks belong to snapshot"},
        {{"--port", "COM1", "--with-blocks", "run", "r"}, "--force and --with-blocks belong to snapshot"},
        {{"flash-write", "a"}, "--port is required"},
        {{"--port", "COM1", "station"}, "station needs a JOB: flash-write IMAGE or run RECIPE"},
        {{"--port", "COM1", "station", "snapshot", "s"}, "station runs flash-write IMAGE or run RECIPE on each unit, not snapshot"},
        {{"--port", "COM1", "station", "flash-read", "b", "--size", "4"},
         "station runs flash-write IMAGE or run RECIPE on each unit, not flash-read"},
        {{"--port", "COM1", "station", "station", "run", "r"}, "station runs flash-write IMAGE or run RECIPE on each unit, not station"},
        {{"--port", "COM1", "station", "flash-write", "a", "--count", "0"}, "--count takes a number of units from 1 to 1000000: 0"},
        {{"--port", "COM1", "station", "flash-write", "a", "--max-failures", "0"},
         "--max-failures takes a number of units from 1 to 1000000: 0"},
        {{"--port", "COM1", "station", "flash-write", "a", "--leave-after", "0"}, "--leave-after takes whole seconds from 1 to 3600: 0"},
        {{"--port", "COM1", "station", "flash-write", "a", "--resume"},
         "--resume and --from-piece do not go with station: every unit is a new one"},
        {{"--port", "COM1", "station", "run", "r", "--verify"},
         "run takes its commands and jobs from the recipe: --command, --req, --set, --address, --size, --verify, "
         "--from-piece and --resume go on its lines"},
        {{"--port", "COM1", "flash-write", "a", "--count", "3"}, "--count, --max-failures, --leave-after and --require-serial belong to station"},
        {{"--port", "COM1", "run", "r", "--require-serial"}, "--count, --max-failures, --leave-after and --require-serial belong to station"},
        {{"station", "flash-write", "a"}, "--port is required"},
    };
    for (const Row& row : rows) {
        std::string reason;
        EXPECT_FALSE(ParseCliOptions(row.args, &reason)) << row.reason;
        EXPECT_EQ(reason, row.reason);
    }
}

// Each unit of a station gets the job as one port would run it: the
// command that goes on after Ctrl+C names that unit's job alone.
TEST(CliOptions, AStationsUnitJobHasNoneOfTheStationsWords) {
    std::string reason;
    // The station's own options are scattered before and after the job, and the word station comes
    // twice: first as the sub-command, then as the image's name, which must survive.
    const auto options = ParseCliOptions({"--count", "5", "station", "--port", "COM3", "--port", "COM4", "--require-serial",
                                          "flash-write", "station", "--leave-after", "2", "--verify", "--max-failures", "1"},
                                         &reason);
    ASSERT_TRUE(options) << reason;
    EXPECT_EQ(options->job, Job::Station);
    EXPECT_EQ(options->file, "station");  // an image may have that name
    const CliOptions unit = UnitJobOptions(*options);
    EXPECT_EQ(unit.job, Job::FlashWrite);
    // Gone are --count 5, the first station, --require-serial, --leave-after 2 and --max-failures
    // 1, values included. Both ports, the job, the image and --verify keep their order.
    EXPECT_EQ(unit.args, (std::vector<std::string>{"--port", "COM3", "--port", "COM4", "flash-write", "station", "--verify"}));
    // An empty text means there is nothing to refuse: the stripped options stand as a job in their
    // own right.
    EXPECT_EQ(CheckOptions(unit), "");
}

TEST(CliOptions, ListTakesAnOptionalCommand) {
    struct Row {
        std::vector<std::string> args;
        int command;  // -1: the whole catalogue
    };
    // The command may follow --list directly, by name or by index, or come through --command.
    const Row rows[] = {
        {{"--list"}, -1}, {{"--list", "IE1"}, 16}, {{"--list", "4"}, 4}, {{"--list", "--command", "ipt"}, 31},
    };
    for (const Row& row : rows) {
        std::string reason;
        const auto options = ParseCliOptions(row.args, &reason);
        ASSERT_TRUE(options) << reason;
        EXPECT_TRUE(options->list);
        EXPECT_EQ(options->command, row.command);
    }
    std::string reason;
    EXPECT_FALSE(ParseCliOptions({"--list", "IXX"}, &reason));
    EXPECT_EQ(reason, "unknown command: IXX");
}

// Uses EXPECT because ASSERT cannot stand in a function that returns a value. The text comes back
// even after a failed run, so the caller's comparison reports too.
std::string Listing(const std::string& command) {
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"--list", command}, out, err), 0);
    EXPECT_EQ(err.str(), "");
    return out.str();
}

TEST(CliListing, ShowsEveryControlOfAPageWithWhatItSends) {
    // Edit 1015 and up-down 1016 form a pair: the edit's last column names 1016 as the way its
    // value is sent, and 1016 names 1015 as its buddy. The range -2048..2047 belongs to the
    // up-down, while the edit itself takes any text.
    EXPECT_EQ(Listing("I56"),
              "# 5 I56 ｵﾌｾｯﾄ Ch-G ON/OFF 値\n"
              "control\tkind\tlabel\tentries or range\tstart\tsent in\n"
              "1000\tlist\tCh\t\"0\" \"1\" \"2\" \"3\" \"4\"\t\"0\"\tSet, Req\n"
              "1013\tlist\tON/OFF\t\"OFF\" \"ON\"\t\"OFF\"\tSet\n"
              "1015\tedit\tｵﾌｾｯﾄ値\tany text\t\"0\"\tSet, through 1016\n"
              "1016\tup-down\tｵﾌｾｯﾄ値\t-2048..2047, buddy 1015\t0\tSet\n");
}

TEST(CliListing, LabelsRangesStartValuesAndConditions) {
    struct Row {
        const char* command;
        std::string line;
    };
    // Each expected line includes its newline, so anything added at its end fails the search. The
    // IE1 rows show conditions that hang on list 1020: 1022 is sent when it shows one certain
    // entry, 1023 and 1026 when it does not.
    const Row rows[] = {
        {"I73", "1017\tlist\t色\t\"ALL\" \"Red\" \"Green\" \"Blue\"\t\"ALL\"\tSet, Req\n"},
        {"IPT", "1017\tlist\t色\t\"All\" \"Red\" \"Green\" \"Blue\"\t\"All\"\tSet\n"},
        {"IPT", "1055\tedit\t階調\tdigits, at most 4 characters\t\"0\"\tSet, through 1056\n"},
        {"IGP", "1053\tup-down\t強度\t0..255, buddy 1052\t0\tSet\n"},
        {"IGQ", "1020\tlist\tモード\t\"8bit Single\" \"8bit Dual\" \"10bit Dual\" \"12bit Dual\"\t\"8bit Single\"\tSet\n"},
        {"IC1", "1020\tlist\tﾓｰﾄﾞ\t\"4K\" \"2K\"\t\"4K\"\tSet\n"},
        {"ICK", "1021\tlist\t出力方式\t\"Nerovaﾌﾟﾛｼﾞｪｸﾀｰのみ出力\" \"全て強制出力\"\t\"Nerovaﾌﾟﾛｼﾞｪｸﾀｰのみ出力\"\tSet\n"},
        {"I1D", "1000\tlist\tID\t\"0\" \"1\" \"2\" \"3\" \"4\" \"5\" \"6\" \"7\" \"8\" \"9\" \"A\" \"B\" \"C\" \"D\" \"E\" \"F\" "
                "\"a\" \"b\" \"c\" \"d\" \"e\" \"f\"\t\"0\"\tSet\n"},
        {"IE1", "1022\tlist\t4種類から選択時のｻｲｽﾞ\t\"ｻｲｽﾞ1\" \"ｻｲｽﾞ2\" \"ｻｲｽﾞ3\" \"ｻｲｽﾞ4\"\t\"ｻｲｽﾞ1\"\t"
                "Set, when 1020 shows \"4種類から選択\"\n"},
        {"IE1", "1026\tup-down\tVｻｲｽﾞ\t1..2400, buddy 1025\t2400\tSet, when 1020 does not show \"4種類から選択\"\n"},
        {"IE1", "1023\tedit\tｻｲｽﾞ指定時のｻｲｽﾞ Hｻｲｽﾞ\tany text\t\"2,048\"\t"
                "Set, when 1020 does not show \"4種類から選択\", through 1024\n"},
        {"IE3", "1036\tedit\tｻｲｽﾞ 1 Vｻｲｽﾞ\tany text\t\"2,400\"\tSet, through 1038\n"},
        {"IE3", "1040\tup-down\tｻｲｽﾞ 4 Hｻｲｽﾞ\t1..2048, buddy 1039\t2048\tSet\n"},
        {"IL0", "1013\tlist\tON/OFF\t\"OFF\" \"ON\"\t\"OFF\"\tSet\n"},
        // Pages that build their line otherwise leave the last column open.
        {"IFL", "1049\tedit\tWrite Address\tany text\t\"\"\t\n"},
    };
    for (const Row& row : rows) {
        const std::string listing = Listing(row.command);
        EXPECT_NE(listing.find(row.line), std::string::npos) << row.line << "\nnot in\n" << listing;
    }
}

// Runs RunCli in this process against a pty. The scripted unit is built on peer, so peer has to be
// declared before it; clock comes first and is therefore destroyed last.
class CliOverPty : public ::testing::Test {
protected:
    int Run(std::vector<std::string> args) {
        // The port goes in front, so a row can leave it out, or add a second --port of its own.
        args.insert(args.begin(), {"--port", peer.SlavePath()});
        // Emptied on each call, so that a test with several runs judges one run's output at a
        // time.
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
    // Queued before the run, since Run returns only when the command is over. The CR that ends the
    // reply is not printed; a newline takes its place.
    unit.Reply("@a 0 TR-MX8QN-L\r");
    EXPECT_EQ(Run({"--command", "IA1", "--id", "a", "--req"}), 0);
    EXPECT_EQ(unit.Received(), "?a IA1\r");
    EXPECT_EQ(out.str(), "@a 0 TR-MX8QN-L\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(CliOverPty, ReplyBytesGoOutAsTheUnitSentThem) {
    unit.Reply("\x83\x82\x81\x5B\x83\x68\r");  // CP932, not re-encoded
    // Command 29 is N, whose line carries neither a mode character nor the ID: just the letter and
    // a CR.
    EXPECT_EQ(Run({"--command", "29"}), 0);
    EXPECT_EQ(unit.Received(), "N\r");
    EXPECT_EQ(out.str(), "\x83\x82\x81\x5B\x83\x68\n");
}

TEST_F(CliOverPty, NoReplyExitsWithOne) {
    ManualClock manual(5000);
    manual.Install();
    // Nothing answers, so the command can end only by giving up on the reply. The manual clock,
    // started at 5000, is installed before the run for that reason. The message goes to standard
    // output, where a reply would have stood.
    unit.Reply(std::nullopt);
    EXPECT_EQ(Run({"--command", "IRT"}), 1);
    EXPECT_EQ(out.str(), "Receive error.\n");
}

TEST_F(CliOverPty, DebugLineFromSet) {
    EXPECT_EQ(Run({"--command", "debug", "--set", "1010=?1 IE3"}), 0);
    // No reply is scripted and none is printed. The bytes may still be on their way through the
    // pty when Run returns, hence the wait for the 7 bytes of "?1 IE3" and its CR.
    ASSERT_TRUE(unit.WaitForBytes(7));
    EXPECT_EQ(unit.Received(), "?1 IE3\r");
    EXPECT_EQ(out.str(), "");
}

TEST_F(CliOverPty, UsageErrorsOfThePageExitWithTwoAndSendNothing) {
    // The rows are well formed as options: one character for the ID, N=VALUE for a setting. What
    // is wrong is the value for the page it is meant for.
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

// Refused before the port is opened: one line on standard error, nothing on the line.
TEST_F(CliOverPty, BadJobInputExitsWithTwoAndSendsNothing) {
    const std::string dir = ::testing::TempDir();
    const std::string big = dir + "/trmx-big.rbf";
    {
        std::ofstream file(big, std::ios::binary);
        // Seeking past the end and writing one byte makes a file of 4194301 bytes without writing
        // the rest. With the 4 bytes of length that is 4194305, one more than 4 MiB (4194304).
        file.seekp(4194300);  // with its 4-byte length: one byte over
        file.put('\0');
    }
    const std::string small = dir + "/trmx-small.bin";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // a run reads it.
    std::ofstream(small) << "image";
    // Run puts the pty's port in front, so the last two rows have two ports: once the same one
    // twice, once with a folder as the second. The row with both an oversized image and a bad
    // address must still give a single line.
    const std::vector<std::string> rows[] = {
        {"flash-erase", "x"},
        {"flash-write"},
        {"flash-write", big},
        {"flash-read", dir + "/back.bin", "--size", "0"},
        {"flash-write", big, "--address", "zz"},
        {"flash-write", small, "--port", peer.SlavePath()},
        {"flash-write", small, "--port", dir},
    };
    for (const auto& args : rows) {
        EXPECT_EQ(Run(args), 2) << args.back();
        const std::string message = err.str();
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        // rfind with position 0 can match at the very start only, so this tests the prefix of the
        // message.
        EXPECT_EQ(message.rfind("tr-mx8qn-l_cli: ", 0), 0u) << message;
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_TRUE(peer.Drain(std::chrono::milliseconds(50)).empty());
    std::remove(big.c_str());
    std::remove(small.c_str());
}

TEST(CliPort, APortThatCannotBeOpenedExitsWithTwo) {
    QuickCloseClock clock;
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"--port", "/dev/trmx-no-such-port", "--command", "IA1"}, out, err), 2);
    EXPECT_EQ(err.str(), "COMM Port Open Error\ntr-mx8qn-l_cli: /dev/trmx-no-such-port: no such device\n");
    EXPECT_EQ(out.str(), "");
}

TEST(CliPort, APortInUseSaysSo) {
    QuickCloseClock clock;
    PtyPeer pty;
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal. The descriptor must
    // stay open until RunCli is back, because closing it drops the lock.
    const int holder = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // flock ties the lock to this one open of the device, so a second open conflicts even within
    // the same process; that lets the test play both programs.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"--port", pty.SlavePath(), "--command", "IA1"}, out, err), 2);
    EXPECT_EQ(err.str(), "COMM Port Open Error\ntr-mx8qn-l_cli: " + pty.SlavePath() + ": in use by another program\n");
    ::close(holder);
}

// The ports file in a configuration folder of the test's own, TRMX_COM<n> over it.
class PortsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // UniqueFolder gives an empty string when the folder could not be made; going on would put
        // the files under the root. A fatal failure here also skips the test body.
        ASSERT_FALSE(m_config.empty());
        std::filesystem::create_directories(m_config + "/tr-mx8qn-l_tool");
        std::ofstream(m_config + "/tr-mx8qn-l_tool/ports") << "# the line's adapters\n"
                                                           << "COM3 = " << m_unit.SlavePath() << "\n"
                                                           << "\n"
                                                           << "com4=/dev/trmx-overridden\n"
                                                           << "COM5=/dev/trmx-unplugged\n"
                                                           << "COM3=/dev/trmx-second-mapping\n"
                                                           << "COM17=/dev/ttyUSB9\n"
                                                           << "COM256=/dev/ttyUSB8\n"
                                                           << "adapter\n";
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        // Points at a folder this fixture never makes, so that system-wide settings of the machine
        // cannot add ports of their own.
        setenv("XDG_CONFIG_DIRS", (m_config + "/none").c_str(), 1);
        setenv("TRMX_COM4", m_other.SlavePath().c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "TRMX_COM4"}) unsetenv(name);
        std::filesystem::remove_all(m_config);
    }
    // A folder of this test's own: ctest runs the cases of this fixture in
    // parallel processes, and a shared folder let one read another's file
    // or lose it to another's clean-up.
    static std::string UniqueFolder() {
        // mkdtemp replaces the six X's in the string's own buffer as it creates the folder, so
        // pattern holds the real name afterwards.
        std::string pattern = ::testing::TempDir() + "/trmx-config-XXXXXX";
        return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    std::string m_config = UniqueFolder();
    PtyPeer m_unit;
    PtyPeer m_other;
    QuickCloseClock m_clock;
};

TEST_F(PortsFile, MapsComPortsForBothPrograms) {
    struct Row {
        int number;
        std::string device;
        ComSource source;
    };
    // Without a mapping, the COM6 and COM16 rows get /dev/ttyS and the number less one: 6 gives
    // ttyS5 and 16 gives ttyS15. 18 has neither a mapping nor such a default, so its device is
    // empty.
    const Row rows[] = {
        {3, m_unit.SlavePath(), ComSource::PortsFile},  // the first mapping counts
        {4, m_other.SlavePath(), ComSource::Environment},
        {5, "/dev/trmx-unplugged", ComSource::PortsFile},
        {6, "/dev/ttyS5", ComSource::Default},
        {16, "/dev/ttyS15", ComSource::Default},
        {17, "/dev/ttyUSB9", ComSource::PortsFile},  // a USB adapter's number, mapped
        {18, "", ComSource::Default},                // Linux has no COM18 of its own
    };
    for (const Row& row : rows) {
        const ComMapping mapping = MapComPort(row.number);
        EXPECT_EQ(mapping.device, row.device) << row.number;
        EXPECT_EQ(mapping.source, row.source) << row.number;
    }
    ScriptedPeer unit(m_unit);
    unit.Reply("@1 0 TR-MX8QN-L\r");
    std::ostringstream out, err;
    // Runs a whole command through COM3; the reply can come only if the mapped path is the first
    // pty, where the peer is scripted.
    EXPECT_EQ(RunCli({"--port", "COM3", "--command", "IA1"}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), "@1 0 TR-MX8QN-L\n");
}

TEST_F(PortsFile, PortsListsTheMappingsAndSaysWhatIsMissing) {
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"--ports"}, out, err), 0);
    const std::string listing = out.str();
    EXPECT_EQ(listing.rfind("COM\tdevice\tstable names\tmapped by\tvid:pid\tserial\tdescription\n", 0), 0u) << listing;
    // Two elements are wrapped in std::string because a braced list in a range-for needs elements
    // of one type, and the others are sums of strings.
    for (const std::string& row : {"COM3\t" + m_unit.SlavePath() + "\t\tports file\t\t\t\n",
                                   "COM4\t" + m_other.SlavePath() + "\t\tTRMX_COM4\t\t\t\n",
                                   std::string("COM5\t/dev/trmx-unplugged\t\tports file, not present\t\t\t\n"),
                                   std::string("COM17\t/dev/ttyUSB9\t\tports file, not present\t\t\t\n")}) {
        EXPECT_NE(listing.find(row), std::string::npos) << row << "not in\n" << listing;
    }
    const std::string file = m_config + "/tr-mx8qn-l_tool/ports";
    EXPECT_EQ(err.str(), "tr-mx8qn-l_cli: " + file + ":8: not COMn=DEVICE with n 1..255, ignored\n" +
                             "tr-mx8qn-l_cli: " + file + ":9: not COMn=DEVICE with n 1..255, ignored\n");
}

TEST_F(PortsFile, AComPortMappedToNothingSaysSo) {
    struct Row {
        const char* port;
        const char* problem;
    };
    // COM5 has a mapping whose device is missing, so the message names the device and where it
    // came from; COM18 has no mapping, so the message says how to make one.
    const Row rows[] = {
        {"COM5", "COM5 is /dev/trmx-unplugged (ports file), which does not exist"},
        {"COM18", "COM18 has no device of its own here: name one with TRMX_COM18=DEVICE or a line COM18=DEVICE in the "
                  "ports file"},
    };
    for (const Row& row : rows) {
        std::ostringstream out, err;
        EXPECT_EQ(RunCli({"--port", row.port, "--command", "IA1"}, out, err), 2);
        EXPECT_EQ(err.str(), std::string("COMM Port Open Error\ntr-mx8qn-l_cli: ") + row.problem + "\n");
        EXPECT_EQ(RunCli({"--port", row.port, "flash-read", m_config + "/back.bin", "--size", "5"}, out, err), 2);
    }
}

int ExitStatusOf(const std::string& command) {
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: on Linux exit code 2 arrives as 512,
    // and WEXITSTATUS turns it back into 2. A command ended by a signal gives -1, which equals no
    // expected code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CliProgram, HelpAndBadUsage) {
    const std::string cli = TRMX_CLI_PATH;
    EXPECT_EQ(ExitStatusOf(cli + " --help >/dev/null"), 0);
    // The status of a pipeline is that of its last command, so 0 means that grep found the text,
    // not that the program succeeded.
    EXPECT_EQ(ExitStatusOf(cli + " --list | grep -q 'IFL'"), 0);
    // The bare -- ends grep's options, as the pattern itself starts with dashes.
    EXPECT_EQ(ExitStatusOf(cli + " --help | grep -q -- '--list CMD'"), 0);
    // The doubled backslash reaches grep as a single one, which makes the bracket a literal
    // character and not the start of a set.
    EXPECT_EQ(ExitStatusOf(cli + " --help | grep -q -- 'flash-write IMAGE \\[--address HEX\\] \\[--verify\\]'"), 0);
    EXPECT_EQ(ExitStatusOf(cli + " --help | grep -q -- 'flash-read FILE --size N \\[--address HEX\\]'"), 0);
    EXPECT_EQ(ExitStatusOf(cli + " --command IA1 2>/dev/null"), 2);
}

}  // namespace
