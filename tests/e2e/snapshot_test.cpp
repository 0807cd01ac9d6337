// Snapshots of a simulated unit through the console, and their comparison
// with each other and with a unit, as an engineer uses them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "app/snapshot_files.h"
#include "app/unit_snapshot.h"
#include "cli_process.h"
#include "cli_program.h"
#include "in_process.h"
#include "platform/sha256.h"
#include "support/byte_pattern.h"
#include "support/file_bytes.h"
#include "support/pty_peer.h"

namespace {

// How often the unit's log (--verbose) shows `text`.
size_t Count(const std::string& log, const std::string& text) {
    size_t count = 0;
    // The search goes on one character after each hit, so overlapping hits count too. `text` must
    // not be empty, as an empty one is found at every position.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
}

// A file that cannot be opened reads as an empty string rather than as an error, so a missing
// snapshot shows up as a failed check on its text.
std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every test here has a unit started with --verbose, because SetLines and LinesHeard count in what
// the unit prints. Those counts run from the start of the unit, so a test takes one before the
// step it checks and compares it with one taken after.
class Snapshots : public WithSimulatedUnit {
protected:
    void SetUp() override {
        WithSimulatedUnit::SetUp();
        // A failed ASSERT inside Start leaves only Start; the macro carries it on, so that SetUp
        // ends and the test body does not run without a unit.
        ASSERT_NO_FATAL_FAILURE(Start({"--verbose"}));
    }
    // The console without a port of the test's choosing.
    int Run(const std::vector<std::string>& args) {
        // Leaves its results in the same `log` and `errors` that the tests read after Cli. Each
        // run replaces both, so check one run's output before the next run.
        std::ostringstream out, err;
        const int status = RunCli(args, out, err);
        log = SplitLines(out.str());
        errors = err.str();
        return status;
    }
    // Set lines the unit has heard so far.
    size_t SetLines() { return Count(sim->ErrorOutput(), "<- !"); }
    // Counts queries and set lines alike, since "<- !" begins with "<- " as well.
    size_t LinesHeard() { return Count(sim->ErrorOutput(), "<- "); }
    // The console's output up to its summary line.
    std::string Output() const {
        std::string text;
        for (const std::string& line : log) text += line + "\n";
        return text;
    }
    // Only a path; nothing exists there until a test takes a snapshot or writes the file.
    std::string a = dir + "/a.snap";
};

// Settings are changed first so that the rows to look for hold known values: I73 set with 2, Red
// and C must come back as "2 1 C", and IGP set with 4 and 77 as "4 77".
TEST_F(Snapshots, ASnapshotHoldsEachRequestWithTheUnitsReplyAndSendsNoSet) {
    ASSERT_EQ(Cli({"--command", "I73", "--set", "1000=2", "--set", "1017=Red", "--set", "1018=C"}), 0) << errors;
    ASSERT_EQ(Cli({"--command", "IGP", "--set", "1000=4", "--set", "1053=77"}), 0) << errors;
    ASSERT_EQ(Cli({"--command", "IE3", "--set", "1037=1920", "--set", "1038=1080"}), 0) << errors;
    // Taken after the three commands above, whose own set lines would otherwise count against the
    // snapshot.
    const size_t setsBefore = SetLines();

    ASSERT_EQ(Cli({"snapshot", a}), 0) << errors;
    EXPECT_EQ(SetLines(), setsBefore) << sim->ErrorOutput();
    const std::string text = Text(a);
    // rfind with position 0 can match only at the very start, so this checks how the file begins.
    // The searches below have a line break at both ends where they must match a whole row, so a
    // row with extra fields fails.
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
    // The whole log is compared, so this line must be the only output.
    EXPECT_EQ(log, Lines{"no difference (103 requests)"});
    EXPECT_EQ(Cli({"compare", a}), 0) << errors << Output();
    EXPECT_EQ(log, Lines{"no difference (103 requests)"});
    EXPECT_EQ(SetLines(), setsBefore);
}

// Before the change the I56 3 row reads "3 0 0"; ON and -5 make it "3 1 -5". Both values belong to
// one request, so one row is listed, not two.
TEST_F(Snapshots, OneChangedSettingIsExactlyTheOneRequestListed) {
    ASSERT_EQ(Cli({"snapshot", a}), 0) << errors;
    ASSERT_EQ(Cli({"--command", "I56", "--set", "1000=3", "--set", "1013=ON", "--set", "1016=-5"}), 0) << errors;

    EXPECT_EQ(Cli({"compare", a}), 1) << errors;
    const std::string unit = "unit on " + sim->Path();
    ASSERT_EQ(log.size(), 3u) << Output();
    EXPECT_EQ(log[0], "request   " + a + "  " + unit) << Output();
    // The first column is as wide as "?1 I56 3", the second as wide as its title, the path of A.
    // The reply "@1 0 3 0 0" has 10 characters, so a.size() - 10 spaces fill the column and two
    // more part it from the next. The path must therefore have at least 10 characters, or the
    // unsigned subtraction wraps round.
    EXPECT_EQ(log[1], "?1 I56 3  @1 0 3 0 0" + std::string(a.size() - 10, ' ') + "  @1 0 3 1 -5") << Output();
    EXPECT_EQ(log[2], "1 of 103 requests differ");

    // Two files say the same.
    const std::string b = dir + "/b.snap";
    ASSERT_EQ(Cli({"snapshot", b}), 0) << errors;
    // Run and not Cli: compare takes either a second file or a port, and refuses both together.
    EXPECT_EQ(Run({"compare", a, b}), 1) << errors;
    ASSERT_EQ(log.size(), 3u) << Output();
    EXPECT_EQ(log[1].substr(0, 8), "?1 I56 3");
}

TEST_F(Snapshots, WithBlocksEachTableLiesBesideTheSnapshotAndComparesByItsDigest) {
    ASSERT_EQ(Cli({"snapshot", a, "--with-blocks"}), 0) << errors;
    const std::string text = Text(a);
    const std::vector<uint8_t> edid = ReadFile(a + ".blocks/IE2-ch3.bin");
    ASSERT_EQ(edid.size(), 256u);
    // The digest is worked out here from the file on disk, which ties the row to the block lying
    // beside the snapshot. Tabs part the fields; a single space parts the digest from the file
    // name.
    EXPECT_NE(text.find("\n?1 IE2 3\t@1 0\tEDID Received\tsha256:" + platform::Sha256Hex(edid.data(), edid.size()) +
                        " IE2-ch3.bin\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(ReadFile(a + ".blocks/IG1-tableB-ch2.bin").size(), 8192u);
    EXPECT_EQ(ReadFile(a + ".blocks/IGR-ch4.bin").size(), 256u);
    EXPECT_NE(text.find("\n# blocks: yes\n"), std::string::npos);
    // 85 requests more than the 103 of a snapshot without blocks.
    EXPECT_TRUE(text.ends_with("\n# end: 188 requests\n")) << text;

    const std::vector<uint8_t> other = Pattern(256, 9);
    ASSERT_EQ(Cli({"--command", "IE2", "--set", "1000=3", "--set", "1025=" + File("edid.bin", other)}), 0) << errors;
    // Compare gets no --with-blocks of its own: that the blocks are asked for again, 188 requests
    // in all, follows from the snapshot it is given.
    EXPECT_EQ(Cli({"compare", a}), 1) << errors;
    ASSERT_EQ(log.size(), 3u) << Output();
    EXPECT_EQ(log[1].substr(0, 10), "?1 IE2 3  ");
    EXPECT_NE(log[1].find(platform::Sha256Hex(other.data(), other.size())), std::string::npos) << log[1];
    EXPECT_EQ(log[2], "1 of 188 requests differ");
    EXPECT_FALSE(std::filesystem::exists(a + ".partial"));
    EXPECT_FALSE(std::filesystem::exists(a + ".blocks.partial"));
}

// What the folder holds, each entry with its kind and, for a file, its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().string().substr(folder.size());
        // Asked first because is_regular_file and is_directory follow a link: a link to a file
        // would be listed as that file, and its replacement by a copy would not show.
        if (entry.is_symlink()) {
            contents[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            // A large file by its size, so that a failure stays readable.
            contents[name] = entry.file_size() > 4096 ? std::to_string(entry.file_size()) + " bytes" : Text(entry.path().string());
        } else {
            // A FIFO ends up here by its kind alone; opening it to read would wait for a writer.
            contents[name] = entry.is_directory() ? "folder" : "other";
        }
    }
    return contents;
}

TEST_F(Snapshots, BadInputIsRefusedWithItsReasonAndNothingIsSent) {
    ASSERT_EQ(Cli({"snapshot", a}), 0) << errors;
    const std::string good = Text(a);
    const std::string damaged = File("damaged.snap", {});
    // The first half keeps the opening lines but loses the end line, as a file cut short would.
    std::ofstream(damaged, std::ios::binary) << good.substr(0, good.size() / 2);
    const std::string foreign = File("foreign.snap", {});
    std::ofstream(foreign, std::ios::binary) << "# tr-mx8qn-l_tool snapshot 7\n";
    // Things that are not snapshots, and places a snapshot cannot go.
    const std::string folder = dir + "/folder";
    std::filesystem::create_directory(folder);
    const std::string fifo = dir + "/fifo";
    // Nothing ever writes to this FIFO, so a console that simply opened it for reading would hang.
    // /dev/zero in the rows below is the like case of an input without an end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = File("huge.snap");
    // One byte over the limit. The file is grown by its size, with no data written.
    std::filesystem::resize_file(huge, snapshot::kLargestSnapshotFile + 1);
    const std::string h = dir + "/h";
    std::filesystem::create_directories(h);
    std::filesystem::create_directories(h + ".blocks");
    // A file of the user's in the place where the blocks of `h` would go: the run is refused over
    // `h` itself, and even --force must leave this one alone.
    File("h.blocks/mine", {1, 2, 3});
    const std::string y = File("y.snap", {4});
    File("y.snap.blocks", {5});
    const std::string missing = dir + "/nodir/x.snap";
    const std::string later = dir + "/later";  // a port that appears only later
    // Both are taken once everything is laid out and the first snapshot is done, so that only the
    // refused runs can change them.
    const std::map<std::string, std::string> before = Contents(dir);
    const size_t heard = LinesHeard();

    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string says;
    };
    // The port stands in the rows, since Run adds none and some rows are about a port that is
    // missing or not wanted.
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
        {"a folder as A", {"compare", folder, a}, "cannot read " + folder + ": it is a folder"},
        {"a folder as B", {"compare", a, folder}, "cannot read " + folder + ": it is a folder"},
        {"a device as A", {"compare", "/dev/zero", a}, "cannot read /dev/zero: it is not a regular file"},
        {"a FIFO as A, with the unit", {"--port", sim->Path(), "compare", fifo}, "cannot read " + fifo + ": it is not a regular file"},
        {"a file over the limit", {"compare", huge, a}, "huge.snap: it is larger than"},
        {"a folder in the file's place", {"--port", sim->Path(), "snapshot", h, "--force", "--with-blocks"}, h + " is a folder"},
        {"a file in the blocks' place", {"--port", sim->Path(), "snapshot", y, "--force", "--with-blocks"}, "y.snap.blocks is in the place"},
        {"a missing folder", {"--port", sim->Path(), "snapshot", missing}, "there is no folder " + dir + "/nodir"},
        {"a missing folder, before the wait", {"--port", later, "--wait", "60", "snapshot", missing}, "there is no folder"},
        {"a damaged A, before the wait", {"--port", later, "--wait", "60", "compare", damaged}, "damaged.snap: damaged:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(row.args), 2) << errors;
        // The rows with --wait 60 name a port that never appears in this test, so a run that
        // waited before checking its files would go well past this limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "at once, not after a wait";
        EXPECT_NE(errors.find(row.says), std::string::npos) << errors;
        // The first line break must be the last character. Empty output would pass here, as npos
        // equals 0 - 1 in size_t; the check above catches that case.
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
    }
    EXPECT_EQ(LinesHeard(), heard) << sim->ErrorOutput();
    EXPECT_EQ(Contents(dir), before) << "every file of the user's as it was";
    EXPECT_TRUE(PortIsFree(sim->Path()));

    EXPECT_EQ(Cli({"snapshot", a, "--force"}), 0) << errors;
    // With --force the same command goes through, one line for each of the 103 requests. This also
    // shows that the count does move when something is sent.
    EXPECT_EQ(LinesHeard(), heard + 103);
}

// Names a run writes aside are its own: what has them already (a link to a
// file of the user's, a folder) is left as it is, and followed nowhere.
TEST_F(Snapshots, LeftoversBesideTheFileAreNeitherFollowedNorRemoved) {
    const std::string victim = File("victim.txt", {'m', 'i', 'n', 'e'});
    // The target is relative to the link's own folder, so it points to the victim. Writing through
    // the link would change that file's bytes, which Contents lists.
    std::filesystem::create_symlink("victim.txt", a + ".partial");
    std::filesystem::create_directories(a + ".blocks.partial");
    File("a.snap.blocks.partial/mine", {6});
    const std::map<std::string, std::string> before = Contents(dir);

    ASSERT_EQ(Cli({"snapshot", a, "--with-blocks"}), 0) << errors;
    // symlink_status looks at the entry itself. Had the run written to the leftover link and
    // renamed it into place, `a` would now be a link.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(a)));
    EXPECT_TRUE(Text(a).ends_with("\n# end: 188 requests\n"));
    EXPECT_EQ(ReadFile(a + ".blocks/IE2-ch3.bin").size(), 256u);
    std::map<std::string, std::string> after = Contents(dir);
    // Takes out what the run was meant to make and leaves the rest for the comparison. erase
    // returns the next entry, hence no step in the loop's head.
    for (auto entry = after.begin(); entry != after.end();) {
        // The leftovers are matched by prefix, so a temporary file left under a longer name, such
        // as "/a.snap.partial" with something after it, stays in the map and fails the comparison.
        const bool made = entry->first.starts_with("/a.snap") && !entry->first.starts_with("/a.snap.blocks.partial") &&
                          !entry->first.starts_with("/a.snap.partial");
        entry = made ? after.erase(entry) : std::next(entry);
    }
    EXPECT_EQ(after, before) << "only the snapshot and its blocks are new";
}

// Another unit's ID is no difference: the same settings under ID 2 compare
// equal to those under ID 1, each request once.
TEST_F(Snapshots, UnitsOfOtherIDsCompareByTheirSettings) {
    ASSERT_EQ(Cli({"--command", "I56", "--set", "1000=3", "--set", "1013=ON", "--set", "1016=-5"}), 0) << errors;
    ASSERT_EQ(Cli({"snapshot", a}), 0) << errors;
    // Sent under the old ID; from here on the unit is addressed with --id 2.
    ASSERT_EQ(Cli({"--command", "I1D", "--set", "1000=2"}), 0) << errors;
    const std::string b = dir + "/b.snap";
    ASSERT_EQ(Cli({"--id", "2", "snapshot", b}), 0) << errors;
    // Makes sure the second file really carries the other ID, without which the equality below
    // would prove nothing.
    ASSERT_NE(Text(b).find("\n?2 I56 3\t@2 0 3 1 -5\n"), std::string::npos) << Text(b);

    EXPECT_EQ(Run({"compare", a, b}), 0) << errors;
    EXPECT_EQ(log, Lines{"no difference (103 requests)"});
    EXPECT_EQ(Cli({"--id", "2", "compare", a}), 0) << errors;
    EXPECT_EQ(log, Lines{"no difference (103 requests)"});

    ASSERT_EQ(Cli({"--id", "2", "--command", "I56", "--set", "1000=3", "--set", "1013=OFF", "--set", "1016=-5"}), 0) << errors;
    EXPECT_EQ(Cli({"--id", "2", "compare", a}), 1) << errors;
    ASSERT_EQ(log.size(), 3u) << Output();
    // The row shows the request as A has it, under ID 1, and the unit's reply under its own ID 2.
    // Only ON to OFF was changed, so 1 becomes 0 and -5 stays.
    EXPECT_EQ(log[1].substr(0, 8), "?1 I56 3");
    EXPECT_NE(log[1].find("@2 0 3 0 -5"), std::string::npos) << log[1];
    EXPECT_EQ(log[2], "1 of 103 requests differ");
}

// No unit is started in SetUp, since each test starts one with its own fault.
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
    // Requests begin at I00 0, so the fourth is I00 3. Its row holds the error in place of a
    // reply, and the I00 4 row shows that the run went on after it.
    EXPECT_NE(text.find("\n?1 I00 3\tReceive error.\n?1 I00 4\t@1 0 4 0\n"), std::string::npos) << text;
}

// A unit that does not answer at all: the run gives up after a few
// requests in a row (30 s of the line's time limits), not after all 103.
TEST_F(SnapshotFaults, AUnitThatDoesNotAnswerEndsTheRunAfterAFewRequests) {
    ASSERT_NO_FATAL_FAILURE(Start({"--no-reply", "--verbose"}));
    const std::string earlier = File("earlier.snap");
    // Written by hand, as this unit gives no replies to take a snapshot from. The end line has to
    // agree with the single request above it.
    std::ofstream(earlier) << "# tr-mx8qn-l_tool snapshot 1\n# time: t\n# port: p\n# id: 1\n# version: v\n"
                              "# blocks: no\n?1 I00 0\t@1 0 0 0\n# end: 1 requests\n";
    struct Row {
        std::vector<std::string> args;
        int status;
    };
    // For compare, 1 means that differences were found, so a comparison that could not be made
    // ends with 2.
    const Row rows[] = {{{"snapshot", path, "--with-blocks"}, 1}, {{"compare", earlier}, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.front());
        const size_t heard = Count(sim->ErrorOutput(), "<- ");
        EXPECT_EQ(Cli(row.args), row.status);
        EXPECT_EQ(errors, "tr-mx8qn-l_cli: the unit does not answer (3 requests in a row without a reply)\n");
        // Three lines for the compare as well, although its file holds a single request: it asks
        // the unit more than the file lists.
        EXPECT_EQ(Count(sim->ErrorOutput(), "<- "), heard + 3) << sim->ErrorOutput();
    }
    // Looks for the start of the name, so leftovers with any ending are found; "earlier.snap" does
    // not begin that way.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("a.snap")) << entry.path() << " left behind";
    }
}

// The line goes in the middle: no snapshot file, status 1.
TEST_F(SnapshotFaults, ALineThatFailsLeavesNoFile) {
    ASSERT_NO_FATAL_FAILURE(Start({"--hangup-after", "200"}));
    EXPECT_EQ(Cli({"snapshot", path, "--with-blocks"}), 1);
    EXPECT_NE(errors.find("the line failed"), std::string::npos) << errors;
    // The empty ending is the snapshot itself. Unlike a single lost reply, which is recorded in a
    // file that is kept, a failed line must leave nothing.
    for (const char* left : {"", ".partial", ".blocks", ".blocks.partial"}) {
        EXPECT_FALSE(std::filesystem::exists(path + left)) << left;
    }
}

}  // namespace

namespace {

// Ended by a signal while it asks the unit: a compare with the unit ends as
// a snapshot does, at once, with 128 + the signal and the port free.
TEST_F(CliProgram, ASignalEndsACompareWithTheUnitAsItEndsASnapshot) {
    const std::string earlier = File("earlier.snap");
    std::ofstream(earlier) << "# tr-mx8qn-l_tool snapshot 1\n# time: t\n# port: p\n# id: 1\n# version: v\n"
                              "# blocks: no\n?1 I00 0\t@1 0 0 0\n# end: 1 requests\n";
    const std::string path = dir + "/a.snap";
    struct Row {
        std::vector<std::string> job;
        int signalNumber;
        int status;
    };
    // SIGTERM is 15 and SIGINT is 2, which gives 128 + 15 = 143 and 128 + 2 = 130.
    const Row rows[] = {
        {{"snapshot", path}, SIGTERM, 143},
        {{"compare", earlier}, SIGTERM, 143},
        {{"compare", earlier}, SIGINT, 130},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.job.front() + " " + std::to_string(row.signalNumber));
        // Each reply a second late: the run is in its first requests for a while.
        Start({"--verbose", "--late-reply", "1000"});
        // A process of its own, because a signal sent to a console running inside the test would
        // hit the test as well.
        CliProcess cli(OnPort(row.job));
        // The second request shows that the run is past its start and has had one reply. Signalled
        // earlier, the console might not yet have opened the port.
        ASSERT_TRUE(Eventually([this] { return sim->ErrorOutput().find("<- ?1 I00 1") != std::string::npos; },
                               std::chrono::seconds(20)))
            << sim->ErrorOutput();
        cli.Signal(row.signalNumber);
        const auto signalled = std::chrono::steady_clock::now();
        EXPECT_EQ(cli.Wait(), row.status) << cli.Err();
        // At a second a reply the whole run would take well over a minute, so an end this soon
        // comes from the signal and not from the job being done.
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
        EXPECT_TRUE(PortIsFree(sim->Path()));
        // A comparison cut short must not print a result, which would be taken for that of all
        // requests.
        EXPECT_EQ(cli.Out().find("differ"), std::string::npos) << cli.Out();
        EXPECT_FALSE(std::filesystem::exists(path));
        sim.reset();
    }
}

}  // namespace
