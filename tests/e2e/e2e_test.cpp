// Commands run through the console front end, in this process, against the
// simulated unit on a pty: what an engineer does with the tool, end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "in_process.h"
#include "sim_process.h"
#include "support/byte_pattern.h"
#include "support/file_bytes.h"
#include "support/manual_clock.h"

namespace {

// 4194304 bytes go out in pieces of 262144, so the job takes exactly 16 transfers and has no short
// last piece.
TEST_F(WithSimulatedUnit, FourMegabyteImageWrittenAndReadBackIdentical) {
    Start();
    const std::vector<uint8_t> image = Pattern(4194304, 1);
    const std::string path = File("image.bin", image);
    ASSERT_EQ(Cli({"--command", "IFL", "--set", "1025=" + path, "--set", "1049=100000"}), 0) << errors;
    // Each piece logs three lines: its heading, the reply to the command line and the reply to the
    // payload. The sixteenth heading is therefore at index 15 * 3 = 45.
    ASSERT_EQ(log.size(), 16u * 3);
    EXPECT_EQ(log[0], "Transfer [1/16]");
    EXPECT_EQ(log[45], "Transfer [16/16]");
    EXPECT_EQ(log.back(), "@1 0");

    const std::string back = dir + "/readback.bin";
    // 1049 has to repeat the value used in the write, and 1050 gives the length to fetch, since a
    // read has no input file to take it from.
    ASSERT_EQ(Cli({"--req", "--command", "IFL", "--set", "1049=100000", "--set", "1050=4194304", "--set",
                   "1027=" + back}),
              0)
        << errors;
    EXPECT_EQ(log.back(), "Data Received");
    EXPECT_TRUE(ReadFile(back) == image);
}

TEST_F(WithSimulatedUnit, RbfImageLandsBehindItsLength) {
    Start();
    const std::vector<uint8_t> image = Pattern(1000, 2);
    ASSERT_EQ(Cli({"--command", "IFL", "--set", "1025=" + File("fpga.rbf", image)}), 0) << errors;
    const std::string back = dir + "/readback.bin";
    ASSERT_EQ(Cli({"--req", "--command", "IFL", "--set", "1050=1004", "--set", "1027=" + back}), 0);
    // 1000 is 0x000003E8, most significant byte first.
    std::vector<uint8_t> expected = {0, 0, 0x03, 0xE8};
    expected.insert(expected.end(), image.begin(), image.end());
    EXPECT_EQ(ReadFile(back), expected);
}

TEST_F(WithSimulatedUnit, BlockPagesRoundTrip) {
    Start();
    struct Row {
        const char* command;
        std::vector<std::string> selection;
        size_t length;
        const char* received;
    };
    // The selection is sent in both directions, so the read addresses the same table that the
    // write filled. The length is what one transfer of that command carries.
    const Row rows[] = {
        {"IE2", {"--set", "1000=3"}, 256, "EDID Received"},
        {"IGR", {"--set", "1000=1"}, 256, "EDID Received"},
        {"IG1", {"--set", "1018=B", "--set", "1000=2"}, 8192, "EDID Received"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        // For a 256-byte table the file has 263 bytes. The seven extra ones must not reach the
        // unit or change the replies, and the comparison at the end leaves them out.
        const std::vector<uint8_t> table = Pattern(row.length + 7, row.length);  // longer files send their head
        std::vector<std::string> set = {"--command", row.command, "--set", "1025=" + File("table.bin", table)};
        set.insert(set.end(), row.selection.begin(), row.selection.end());
        ASSERT_EQ(Cli(set), 0) << errors;
        // Cli replaces log on each run, so this compares the output of the write alone: one reply
        // for the command line, one for the payload.
        EXPECT_EQ(log, (Lines{"@1 0", "@1 0"}));

        const std::string back = dir + "/back.bin";
        std::vector<std::string> req = {"--req", "--command", row.command, "--set", "1027=" + back};
        req.insert(req.end(), row.selection.begin(), row.selection.end());
        ASSERT_EQ(Cli(req), 0) << errors;
        EXPECT_EQ(log, (Lines{"@1 0", row.received}));
        EXPECT_EQ(ReadFile(back), std::vector<uint8_t>(table.begin(), table.begin() + static_cast<long>(row.length)));
    }
}

TEST_F(WithSimulatedUnit, RegisterWrittenAndReadBack) {
    Start();
    ASSERT_EQ(Cli({"--command", "IR0", "--set", "1045=100", "--set", "1046=A55A", "--set", "1051=16bit"}), 0);
    EXPECT_EQ(log, (Lines{"@1 0"}));
    const std::string back = dir + "/regs.bin";
    // The read asks for four bytes although a single 16-bit value was written; only the first two
    // are compared, as the test did not set the others.
    ASSERT_EQ(Cli({"--req", "--command", "IR0", "--set", "1045=100", "--set", "1047=0x4", "--set", "1027=" + back}), 0);
    EXPECT_EQ(log, (Lines{"@1 0", "Data Received"}));
    const std::vector<uint8_t> regs = ReadFile(back);
    // An ASSERT, because the lines below index into the vector and a shorter read would put them
    // out of bounds.
    ASSERT_EQ(regs.size(), 4u);
    EXPECT_EQ(regs[0], 0x5A);  // stored little-endian
    EXPECT_EQ(regs[1], 0xA5);
}

// Each setting command in Set, then in Req with the same key fields: the
// unit answers with what the Set line carried.
TEST_F(WithSimulatedUnit, EverySettingReadsBackAsItWasSet) {
    Start();
    struct Row {
        const char* command;
        std::vector<std::string> settings;
        const char* readBack;
    };
    // Fields left out of a row read back as 0, as in I02. A thousands separator is dropped (1,000
    // gives 1000), and values past the range are held at its end: 5000 gives 4095 for IPT, 300
    // gives 255 for IGP. I58 to I5A answer in units of 1/8192: 16 / 8192 = 0.001953125, shown as
    // 0.00195313, and 8192 gives 1.00000000. A chosen name comes back as its number, such as Red
    // as 1.
    const Row rows[] = {
        {"I00", {"1000=2", "1013=ON"}, "@1 0 2 1"},
        {"I01", {"1000=3", "1013=ON"}, "@1 0 3 1"},
        {"I02", {"1000=4"}, "@1 0 4 0"},
        {"IL0", {"1013=ON"}, "@1 0 1"},
        {"I55", {"1000=1", "1013=ON", "1015=-2048"}, "@1 0 1 1 -2048"},
        {"I56", {"1000=2", "1016=2047"}, "@1 0 2 0 2047"},
        {"I57", {"1015=1,000"}, "@1 0 0 0 1000"},
        {"I58", {"1016=16"}, "@1 0 0 0 0.00195313"},
        {"I59", {"1000=4", "1013=ON", "1015=65535"}, "@1 0 4 1 7.99987793"},
        {"I5A", {"1015=8,192"}, "@1 0 0 0 1.00000000"},
        {"I73", {"1000=2", "1017=Red", "1018=C"}, "@1 0 2 1 C"},
        {"I8D", {"1000=4", "1019=ｶﾗｰﾊﾞｰ"}, "@1 0 4 3"},
        {"IPT", {"1000=1", "1017=Green", "1055=5000"}, "@1 0 1 2 4095"},
        {"IC1", {"1000=3", "1020=2K"}, "@1 0 3 2"},
        {"ICK", {"1020=個別ｸﾛｯｸ", "1021=全て強制出力"}, "@1 0 2 2"},
        {"IGQ", {"1000=2", "1020=12bit Dual"}, "@1 0 2 3"},
        {"IGP", {"1000=1", "1052=300"}, "@1 0 1 255"},
        {"IE0", {"1020=#2"}, "@1 0 0 3"},
        {"IE1", {"1000=1", "1020=ｻｲｽﾞを指定", "1024=1920", "1025=1,080"}, "@1 0 1 2 1920 1080"},
        {"IE1", {"1000=2", "1022=ｻｲｽﾞ4", "1023=99"}, "@1 0 2 1 4"},
        {"IE3",
         {"1037=1920", "1038=1080", "1028=1280", "1030=720", "1032=640", "1034=480", "1040=2048", "1042=2400"},
         "@1 0 1920 1080 1280 720 640 480 2048 2400"},
    };
    // All rows share one unit, and each is read straight after its own write, so a later row may
    // overwrite what an earlier one set.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        std::vector<std::string> args = {"--command", row.command};
        for (const std::string& setting : row.settings) args.insert(args.end(), {"--set", setting});
        ASSERT_EQ(Cli(args), 0) << errors;
        EXPECT_EQ(log, (Lines{"@1 0"}));
        args.push_back("--req");
        ASSERT_EQ(Cli(args), 0) << errors;
        EXPECT_EQ(log, (Lines{row.readBack}));
    }
    // The ID change is answered under the old ID; the unit then answers to the new one.
    ASSERT_EQ(Cli({"--command", "I1D", "--set", "1000=a"}), 0) << errors;
    EXPECT_EQ(log, (Lines{"@1 0"}));
    // The rows above give no --id and are answered as @1, so the ID change has to stay after them.
    ASSERT_EQ(Cli({"--command", "I1D", "--req", "--id", "a"}), 0) << errors;
    EXPECT_EQ(log, (Lines{"@a 0 a"}));
}

// The main job by name: the flash page's own lines, then the verify's verdict.
TEST_F(WithSimulatedUnit, FlashJobsByName) {
    Start({"--bad-cell", "41234"});  // inside the second piece of a write at 1000
    const std::vector<uint8_t> image = Pattern(300000, 3);
    const std::string rbf = File("fpga.rbf", image);
    std::vector<uint8_t> sent = {0x00, 0x04, 0x93, 0xE0};  // 300000, big-endian
    sent.insert(sent.end(), image.begin(), image.end());
    // 300000 bytes plus the four of the length are 300004, which makes two pieces: 262144 and
    // 37860 bytes. A write gets two replies for each piece, a read one reply and then its data.
    const Lines pieces = {"Transfer [1/2]", "@1 0", "@1 0", "Transfer [2/2]", "@1 0", "@1 0"};
    const Lines readBack = {"Transfer [1/2]", "@1 0", "Data Received", "Transfer [2/2]", "@1 0", "Data Received"};
    Lines verified = pieces;
    verified.insert(verified.end(), readBack.begin(), readBack.end());

    // Away from the bad cell the image reads back as it went out.
    ASSERT_EQ(Cli({"flash-write", rbf, "--address", "100000", "--verify"}), 0) << errors;
    verified.push_back("verified");
    EXPECT_EQ(log, verified);
    const std::string back = dir + "/back.bin";
    // The size counts the four length bytes too. The address is written with 0x here and without
    // it in the write above; both mean the same hexadecimal place.
    ASSERT_EQ(Cli({"flash-read", back, "--size", "300004", "--address", "0x100000"}), 0) << errors;
    EXPECT_EQ(log, readBack);
    EXPECT_EQ(ReadFile(back), sent);

    // Over it, without repairs, the first differing offset: 0x41234 - 0x1000.
    ASSERT_EQ(Cli({"--address", "1000", "flash-write", rbf, "--verify", "--retries", "0"}), 1) << errors;
    // This replaces the "verified" line appended above; the transfers before it are the same,
    // because the whole image is read back even when it differs.
    verified.back() = "differs at offset 262708 (0x40234)";
    EXPECT_EQ(log, verified);
    // A plain write does not look.
    ASSERT_EQ(Cli({"flash-write", File("plain.bin", image), "--address", "1000"}), 0) << errors;
    // The same bad cell is written over, yet the status is 0 and the log ends with the last write
    // reply.
    EXPECT_EQ(log, pieces);
}

// Without retries the job is the flash page: what it refuses, it refuses as
// in the window.
TEST_F(WithSimulatedUnit, FlashJobFailuresAreThePages) {
    Start({"--wrong-id"});
    EXPECT_EQ(Cli({"flash-write", File("image.bin", Pattern(10, 4)), "--verify", "--retries", "0"}), 1);
    EXPECT_EQ(log, (Lines{"Transfer [1/1]", "@2 0", "Response error."}));
    // Status 2 with an empty log: the file is opened before the first transfer is announced,
    // unlike the failure on the line above, which ends with 1.
    EXPECT_EQ(Cli({"flash-write", dir + "/missing.bin"}), 2);
    EXPECT_EQ(errors, "File Open Error\n");
    EXPECT_TRUE(log.empty());
}

struct FaultRow {
    const char* name;
    std::vector<std::string> simArgs;
    std::vector<std::string> cliArgs;  // "{image}" and "{back}" stand for files of the test
    Lines log;
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FaultRow; without it a failing row would be printed as raw bytes.
void PrintTo(const FaultRow& row, std::ostream* os) { *os << row.name; }

class FaultSwitches : public WithSimulatedUnit, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(FaultSwitches, EndAsTheOperatorExpects) {
    const FaultRow& row = GetParam();
    Start(row.simArgs);
    const std::string image = File("image.bin", Pattern(300000, 5));
    const std::string back = dir + "/back.bin";
    // The three bytes make the check at the end mean something: a file left untouched would not be
    // empty.
    File("back.bin", {1, 2, 3});  // an older file of that name
    std::vector<std::string> args;
    // The test's folder is not known when the rows are built, so the names are filled in here, on
    // a copy of each argument. 7 and 6 are the lengths of the two markers; what stands before them
    // stays, so "1025={image}" keeps its "1025=".
    for (std::string arg : row.cliArgs) {
        if (const size_t at = arg.find("{image}"); at != std::string::npos) arg.replace(at, 7, image);
        if (const size_t at = arg.find("{back}"); at != std::string::npos) arg.replace(at, 6, back);
        args.push_back(arg);
    }
    EXPECT_EQ(Cli(args), row.status) << errors;
    EXPECT_EQ(log, row.log);
    // A read-back that failed leaves the older file emptied, not half written.
    if (args[0] == "--req") {
        // Reads are recognised by their first argument, so a new read row has to start with --req
        // to be checked here. Such a row must be one that fails, since a read that succeeds fills
        // the file.
        EXPECT_TRUE(ReadFile(back).empty());
    }
}

const std::vector<std::string> kFlashSet = {"--command", "IFL", "--set", "1025={image}"};
const std::vector<std::string> kFlashReq = {"--req", "--command", "IFL", "--set", "1050=300000", "--set",
                                            "1027={back}"};

// A late or split reply is still a good one: same text, status 0. The other rows end with 1, and
// their logs show how far the job got. With 1000 bytes of payload the reply has already been
// logged before the receive fails; a hang-up after 5000 bytes falls inside the first piece's
// payload, so its command line is still answered.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultSwitches,
    ::testing::Values(
        FaultRow{"silence", {"--no-reply"}, {"--command", "IA1"}, {"Receive error."}, 1},
        FaultRow{"late", {"--late-reply", "100"}, {"--command", "IA1"}, {"@1 0 TR-MX8QN-L"}, 0},
        FaultRow{"split", {"--split-reply", "2"}, {"--command", "IA1"}, {"@1 0 TR-MX8QN-L"}, 0},
        FaultRow{"wrong id", {"--wrong-id"}, kFlashSet, {"Transfer [1/2]", "@2 0", "Response error."}, 1},
        FaultRow{"short payload", {"--short-payload", "1000"}, kFlashReq, {"Transfer [1/2]", "@1 0", "Receive error."}, 1},
        FaultRow{"second piece silent",
                 {"--no-reply", "--fault-on", "2"},
                 kFlashSet,
                 {"Transfer [1/2]", "@1 0", "@1 0", "Transfer [2/2]", "Receive error."},
                 1},
        FaultRow{"hang-up during the payload",
                 {"--hangup-after", "5000"},
                 kFlashSet,
                 {"Transfer [1/2]", "@1 0", "Data send error."},
                 1}),
    [](const ::testing::TestParamInfo<FaultRow>& param) {
        // GoogleTest accepts only letters, digits and underscores in these names and wants them
        // unique: "wrong id" becomes "wrong_id", so two rows must not differ in punctuation alone.
        std::string name = param.param.name;
        // The cast is needed because isalnum is undefined for negative char values.
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}  // namespace
