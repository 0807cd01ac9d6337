// Snapshots of a simulated unit through the console, and their comparison
// with each other and with a unit, as an engineer uses them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/unit_snapshot.h"
#include "in_process.h"
#include "platform/sha256.h"
#include "support/byte_pattern.h"
#include "support/file_bytes.h"

namespace {

// How often the unit's log (--verbose) shows `text`.
size_t Count(const std::string& log, const std::string& text) {
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Snapshots : public WithSimulatedUnit {
protected:
    void SetUp() override {
        WithSimulatedUnit::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start({"--verbose"}));
    }
    // The console without a port of the test's choosing.
    int Run(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        const int status = RunCli(args, out, err);
        log = SplitLines(out.str());
        errors = err.str();
        return status;
    }
    // Set lines the unit has heard so far.
    size_t SetLines() { return Count(sim->ErrorOutput(), "<- !"); }
    size_t LinesHeard() { return Count(sim->ErrorOutput(), "<- "); }
    // The console's output up to its summary line.
    std::string Output() const {
        std::string text;
        for (const std::string& line : log) text += line + "\n";
        return text;
    }
    std::string a = dir + "/a.snap";
};

TEST_F(Snapshots, ASnapshotHoldsEachRequestWithTheUnitsReplyAndSendsNoSet) {
    ASSERT_EQ(Cli({"--command", "I73", "--set", "1000=2", "--set", "1017=Red", "--set", "1018=C"}), 0) << errors;
    ASSERT_EQ(Cli({"--command", "IGP", "--set", "1000=4", "--set", "1053=77"}), 0) << errors;
    ASSERT_EQ(Cli({"--command", "IE3", "--set", "1037=1920", "--set", "1038=1080"}), 0) << errors;
    const size_t setsBefore = SetLines();

    ASSERT_EQ(Cli({"snapshot", a}), 0) << errors;
    EXPECT_EQ(SetLines(), setsBefore) << sim->ErrorOutput();
    const std::string text = Text(a);
    EXPECT_EQ(text.rfind("# tr-mx8qn-l_tool snapshot 1\n# time: ", 0), 0u) << text;
    EXPECT_NE(text.find("\n# port: " + sim->Path() + "\n# id: 1\n# version: "), std::string::npos) << text;
    EXPECT_NE(text.find("\n# blocks: no\n?1 I00 0\t@1 0 0 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n?1 I73 2 1\t@1 0 2 1 C\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n?1 IGP 4\t@1 0 4 77\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n?1 IE3\t@1 0 1920 1080 2048 2400 2048 2400 2048 2400\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n# end: 103 requests\n")) << text;
    EXPECT_EQ(log.size(), 103u) << "the replies as they were logged";

    // Against itself, and against the unit as it still is.
    EXPECT_EQ(Run({"compare", a, a}), 0) << errors;
    EXPECT_EQ(log, Lines{"no difference (103 requests)"});
    EXPECT_EQ(Cli({"compare", a}), 0) << errors << Output();
    EXPECT_EQ(log, Lines{"no difference (103 requests)"});
    EXPECT_EQ(SetLines(), setsBefore);
}

TEST_F(Snapshots, OneChangedSettingIsExactlyTheOneRequestListed) {
    ASSERT_EQ(Cli({"snapshot", a}), 0) << errors;
    ASSERT_EQ(Cli({"--command", "I56", "--set", "1000=3", "--set", "1013=ON", "--set", "1016=-5"}), 0) << errors;

    EXPECT_EQ(Cli({"compare", a}), 1) << errors;
    const std::string unit = "unit on " + sim->Path();
    ASSERT_EQ(log.size(), 3u) << Output();
    EXPECT_EQ(log[0], "request   " + a + "  " + unit) << Output();
    EXPECT_EQ(log[1], "?1 I56 3  @1 0 3 0 0" + std::string(a.size() - 10, ' ') + "  @1 0 3 1 -5") << Output();
    EXPECT_EQ(log[2], "1 of 103 requests differ");

    // Two files say the same.
    const std::string b = dir + "/b.snap";
    ASSERT_EQ(Cli({"snapshot", b}), 0) << errors;
    EXPECT_EQ(Run({"compare", a, b}), 1) << errors;
    ASSERT_EQ(log.size(), 3u) << Output();
    EXPECT_EQ(log[1].substr(0, 8), "?1 I56 3");
}

TEST_F(Snapshots, WithBlocksEachTableLiesBesideTheSnapshotAndComparesByItsDigest) {
    ASSERT_EQ(Cli({"snapshot", a, "--with-blocks"}), 0) << errors;
    const std::string text = Text(a);
    const std::vector<uint8_t> edid = ReadFile(a + ".blocks/IE2-ch3.bin");
    ASSERT_EQ(edid.size(), 256u);
    EXPECT_NE(text.find("\n?1 IE2 3\t@1 0\tEDID Received\tsha256:" + platform::Sha256Hex(edid.data(), edid.size()) +
                        " IE2-ch3.bin\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(ReadFile(a + ".blocks/IG1-tableB-ch2.bin").size(), 8192u);
    EXPECT_EQ(ReadFile(a + ".blocks/IGR-ch4.bin").size(), 256u);
    EXPECT_NE(text.find("\n# blocks: yes\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n# end: 188 requests\n")) << text;

    const std::vector<uint8_t> other = Pattern(256, 9);
    ASSERT_EQ(Cli({"--command", "IE2", "--set", "1000=3", "--set", "1025=" + File("edid.bin", other)}), 0) << errors;
    EXPECT_EQ(Cli({"compare", a}), 1) << errors;
    ASSERT_EQ(log.size(), 3u) << Output();
    EXPECT_EQ(log[1].substr(0, 10), "?1 IE2 3  ");
    EXPECT_NE(log[1].find(platform::Sha256Hex(other.data(), other.size())), std::string::npos) << log[1];
    EXPECT_EQ(log[2], "1 of 188 requests differ");
    EXPECT_FALSE(std::filesystem::exists(a + ".partial"));
    EXPECT_FALSE(std::filesystem::exists(a + ".blocks.partial"));
}

TEST_F(Snapshots, BadInputIsRefusedWithItsReasonAndNothingIsSent) {
    ASSERT_EQ(Cli({"snapshot", a}), 0) << errors;
    const std::string good = Text(a);
    const std::string damaged = File("damaged.snap", {});
    std::ofstream(damaged, std::ios::binary) << good.substr(0, good.size() / 2);
    const std::string foreign = File("foreign.snap", {});
    std::ofstream(foreign, std::ios::binary) << "# tr-mx8qn-l_tool snapshot 7\n";
    const size_t heard = LinesHeard();

    struct Row {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    };
    const Row rows[] = {
        {"an existing file", {"--port", sim->Path(), "snapshot", a}, "a.snap exists (--force replaces it)"},
        {"a damaged A, with the unit", {"--port", sim->Path(), "compare", damaged}, "damaged.snap: damaged:"},
        {"a damaged B", {"compare", a, damaged}, "damaged.snap: damaged:"},
        {"a foreign format", {"compare", foreign, a}, "snapshot format 7; this program reads format 1"},
        {"a missing file", {"compare", a, dir + "/none.snap"}, "cannot read"},
        {"neither B nor a port", {"compare", a}, "compare takes a snapshot B or --port PORT"},
        {"both B and a port", {"--port", sim->Path(), "compare", a, a}, "compare takes a snapshot B or --port PORT"},
        {"no file", {"--port", sim->Path(), "snapshot"}, "snapshot needs a FILE"},
        {"--force elsewhere", {"compare", a, a, "--force"}, "--force and --with-blocks belong to snapshot"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(Run(row.args), 2) << errors;
        EXPECT_NE(errors.find(row.says), std::string::npos) << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
    }
    EXPECT_EQ(LinesHeard(), heard) << sim->ErrorOutput();
    EXPECT_EQ(Text(a), good) << "the existing file is kept";

    EXPECT_EQ(Cli({"snapshot", a, "--force"}), 0) << errors;
    EXPECT_EQ(LinesHeard(), heard + 103);
}

class SnapshotFaults : public WithSimulatedUnit {
protected:
    std::string path = dir + "/a.snap";
};

// The unit does not answer its fourth request: the snapshot is whole but
// says so, and the status says it is incomplete.
TEST_F(SnapshotFaults, ARequestWithoutAReplyIsRecordedAndTheStatusIsOne) {
    ASSERT_NO_FATAL_FAILURE(Start({"--no-reply", "--fault-on", "4"}));
    EXPECT_EQ(Cli({"snapshot", path}), 1);
    EXPECT_NE(errors.find("1 of 103 requests got no whole reply"), std::string::npos) << errors;
    const std::string text = Text(path);
    EXPECT_NE(text.find("\n?1 I00 3\tReceive error.\n?1 I00 4\t@1 0 4 0\n"), std::string::npos) << text;
}

// The line goes in the middle: no snapshot file, status 1.
TEST_F(SnapshotFaults, ALineThatFailsLeavesNoFile) {
    ASSERT_NO_FATAL_FAILURE(Start({"--hangup-after", "200"}));
    EXPECT_EQ(Cli({"snapshot", path, "--with-blocks"}), 1);
    EXPECT_NE(errors.find("the line failed"), std::string::npos) << errors;
    for (const char* left : {"", ".partial", ".blocks", ".blocks.partial"}) {
        EXPECT_FALSE(std::filesystem::exists(path + left)) << left;
    }
}

}  // namespace
