// What ties a record to a run and an image, as the console program meets
// it against the simulated unit: --tag KEY=VALUE in every record of the
// run (a flash job's, each step's of a recipe), and --expect-sha256 pinning
// the image, refused before any wait and any port when the image differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cli_process.h"
#include "cli_program.h"

namespace {

using namespace std::chrono_literals;

// Seventeen bytes 20000 times, and their SHA-256 as sha256sum gives it.
const std::string kImageText = [] {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "TR-MX8QN-L image\n";
    return text;
}();
constexpr const char* kImageSha256 = "8ed91347f30221b57336121653dc84c4389821879c522268fbc3ff9d78d9ebb8";
constexpr const char* kOtherSha256 = "0000000000000000000000000000000000000000000000000000000000000001";

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

class Traceability : public CliProgram {
protected:
    void SetUp() override {
        CliProgram::SetUp();
        image = Text("image.bin", kImageText);
        report = dir + "/records.jsonl";
    }
    std::string Text(const std::string& name, const std::string& text) {
        return File(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Each record of the report, as its line.
    std::vector<std::string> RecordLines() const {
        std::ifstream in(report);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::vector<uint8_t> ImageBytes() const { return {kImageText.begin(), kImageText.end()}; }
    // Nothing went to the unit: it never saw its line opened, its flash is
    // blank. (A look at whether the port is free opens it: last.)
    void ExpectUnitUntouched() const {
        EXPECT_EQ(sim->ErrorOutput().find("opened the line"), std::string::npos) << sim->ErrorOutput();
        EXPECT_EQ(Flash(0, 64), std::vector<uint8_t>(64, 0xFF));
    }

    std::string image;
    std::string report;
};

// The tags, in the order given, are the last field of the record; a run
// without tags keeps the record's shape.
TEST_F(Traceability, TagsGoIntoAFlashJobsRecord) {
    Start();
    const CliResult tagged = RunCliProcess(
        OnPort({"flash-write", image, "--report", report, "--tag", "operator=ann", "--tag", "lot=L7", "--tag", "note=two words=x"}));
    ASSERT_EQ(tagged.status, 0) << tagged.err;
    const CliResult plain = RunCliProcess(OnPort({"flash-write", image, "--report", report}));
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string tags = R"("tags":{"operator":"ann","lot":"L7","note":"two words=x"}})";
    EXPECT_EQ(lines[0].substr(lines[0].size() - tags.size()), tags) << lines[0];
    const nlohmann::json first = nlohmann::json::parse(lines[0]);
    const nlohmann::json second = nlohmann::json::parse(lines[1]);
    EXPECT_FALSE(second.contains("tags")) << lines[1];
    // Apart from its times, the same record without its tags.
    nlohmann::json untagged = first;
    nlohmann::json other = second;
    for (const char* field : {"start", "end"}) {
        untagged.erase(field);
        other.erase(field);
    }
    untagged.erase("tags");
    EXPECT_EQ(untagged, other);
    EXPECT_EQ(Flash(0, kImageText.size()), ImageBytes());
}

// Every step of a recipe carries the run's tags, a command's step as a
// flash job's; a recipe's line cannot carry tags of its own.
TEST_F(Traceability, TagsGoIntoEveryStepOfARecipe) {
    Start({"--verbose"});
    const std::string recipe = Text("recipe.txt", "--command IA1\nflash-write image.bin\n");
    const CliResult run = RunCliProcess(OnPort({"run", recipe, "--report", report, "--tag", "station=S1", "--tag", "lot=L7"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        const nlohmann::json record = nlohmann::json::parse(line);
        EXPECT_EQ(record.at("tags"), (nlohmann::json{{"lot", "L7"}, {"station", "S1"}})) << line;
        EXPECT_NE(line.find(R"("tags":{"station":"S1","lot":"L7"}})"), std::string::npos) << line;
    }

    sim.reset();
    std::filesystem::remove(flash);
    Start({"--verbose"});
    const std::string tagging = Text("tagging.txt", "--command IA1\nflash-write image.bin --tag lot=L8\n");
    const CliResult refused = RunCliProcess(OnPort({"run", tagging, "--tag", "lot=L7"}));
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "tr-mx8qn-l_cli: " + tagging +
                               ":2: --tag is given for the whole run, not on a recipe line: its tags go into every step's record\n");
    ExpectUnitUntouched();
    EXPECT_TRUE(PortIsFree(sim->Path()));
}

// A tag that is no KEY=VALUE, and a digest that is no digest: one line,
// status 2, nothing sent.
TEST_F(Traceability, BadTagsAndDigestsAreRefusedBeforeThePortOpens) {
    Start({"--verbose"});
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string said;
    } rows[] = {
        {"no =", {"--tag", "operator"}, "--tag takes KEY=VALUE: operator"},
        {"an empty key", {"--tag", "=ann"}, "--tag takes KEY=VALUE, KEY of 1 to 64 letters, digits, _, - or .: =ann"},
        {"a blank in the key", {"--tag", "the operator=ann"}, "--tag takes KEY=VALUE, KEY of 1 to 64 letters"},
        {"a key of 65", {"--tag", std::string(65, 'k') + "=v"}, "--tag takes KEY=VALUE, KEY of 1 to 64 letters"},
        {"an empty value", {"--tag", "lot="}, "--tag takes KEY=VALUE, VALUE not empty: lot="},
        {"a key twice", {"--tag", "lot=L7", "--tag", "op=a", "--tag", "lot=L8"}, "--tag takes KEY=VALUE, each KEY once: lot is given twice"},
        {"a digest of 63", {"--expect-sha256", std::string(kImageSha256).substr(1)}, "--expect-sha256 takes 64 hexadecimal digits: "},
        {"a digest of 65", {"--expect-sha256", std::string(kImageSha256) + "0"}, "--expect-sha256 takes 64 hexadecimal digits: "},
        {"a digest with a g", {"--expect-sha256", "g" + std::string(kImageSha256).substr(1)}, "--expect-sha256 takes 64 hexadecimal digits: "},
        {"a digest that differs", {"--expect-sha256", kOtherSha256},
         image + ": its SHA-256 is " + kImageSha256 + ", not the expected " + kOtherSha256},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"flash-write", image, "--report", report};
        args.insert(args.end(), row.args.begin(), row.args.end());
        CliProcess cli(OnPort(args));
        EXPECT_EQ(cli.Wait(10s), 2);
        EXPECT_NE(cli.Err().find(row.said), std::string::npos) << cli.Err();
        EXPECT_EQ(LineCount(cli.Err()), 1u) << cli.Err();
        EXPECT_FALSE(std::filesystem::exists(report));
        ExpectUnitUntouched();
    }
    EXPECT_TRUE(PortIsFree(sim->Path()));
}

// The digest of the image's bytes, in either case: the image is written,
// and its record has the same digest. The digest pins an image of a
// flash-write, on one port or several, and a recipe's flash-write line.
TEST_F(Traceability, ARightDigestWritesAndAWrongOneWritesNothing) {
    Start({"--verbose"});
    const CliResult written = RunCliProcess(OnPort({"flash-write", image, "--expect-sha256", Upper(kImageSha256), "--report", report}));
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(Flash(0, kImageText.size()), ImageBytes());
    ASSERT_EQ(RecordLines().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(RecordLines()[0]).at("sha256"), kImageSha256);
    // An .rbf goes out behind its length; the digest is still the file's.
    const std::string rbf = Text("image.rbf", kImageText);
    const CliResult rbfWritten = RunCliProcess(OnPort({"flash-write", rbf, "--expect-sha256", kImageSha256, "--report", report}));
    ASSERT_EQ(rbfWritten.status, 0) << rbfWritten.err;
    ASSERT_EQ(RecordLines().size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(RecordLines()[1]).at("sha256"), kImageSha256);

    sim.reset();
    std::filesystem::remove(flash);
    Start({"--verbose"});
    const std::string recipe = Text("recipe.txt", std::string("--command IA1\nflash-write image.bin --expect-sha256 ") + kOtherSha256 + "\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string said;
    } rows[] = {
        {"one port", OnPort({"flash-write", image, "--expect-sha256", kOtherSha256}), "its SHA-256 is " + std::string(kImageSha256)},
        {"several ports", {"--port", sim->Path(), "--port", dir + "/ttyUSB-never", "flash-write", image, "--expect-sha256", kOtherSha256},
         "its SHA-256 is " + std::string(kImageSha256)},
        {"a recipe's line", OnPort({"run", recipe}), recipe + ":2: " + image + ": its SHA-256 is " + kImageSha256},
        {"a station's job", OnPort({"station", "--count", "1", "flash-write", image, "--expect-sha256", kOtherSha256}),
         "its SHA-256 is " + std::string(kImageSha256)},
        {"flash-read", OnPort({"flash-read", dir + "/back.bin", "--size", "16", "--expect-sha256", kImageSha256}),
         "--expect-sha256 belongs to flash-write"},
        {"a command", OnPort({"--command", "IA1", "--expect-sha256", kImageSha256}), "--expect-sha256 belongs to flash-write"},
        {"snapshot", OnPort({"snapshot", dir + "/unit.snapshot", "--expect-sha256", kImageSha256}), "--expect-sha256 belongs to flash-write"},
        {"run", OnPort({"run", recipe, "--expect-sha256", kImageSha256}), "--expect-sha256 belongs to flash-write"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CliProcess cli(row.args);
        EXPECT_EQ(cli.Wait(10s), 2);
        EXPECT_NE(cli.Err().find(row.said), std::string::npos) << cli.Err();
        EXPECT_EQ(LineCount(cli.Err()), 1u) << cli.Err();
        ExpectUnitUntouched();
    }
    EXPECT_TRUE(PortIsFree(sim->Path()));
}

// A port that is not there yet changes nothing about the image: it is
// refused at once, not after the wait.
TEST_F(Traceability, AWrongDigestIsRefusedBeforeWaitingForThePort) {
    const std::string never = dir + "/ttyUSB-never";
    CliProcess cli({"--port", never, "--wait", "60", "flash-write", image, "--expect-sha256", kOtherSha256});
    EXPECT_EQ(cli.Wait(10s), 2);
    EXPECT_NE(cli.Err().find("not the expected " + std::string(kOtherSha256)), std::string::npos) << cli.Err();
    EXPECT_EQ(cli.Err().find("waiting"), std::string::npos) << cli.Err();
    EXPECT_EQ(LineCount(cli.Err()), 1u) << cli.Err();
}

// A station pins its image as a flash-write does, and its records (each
// unit's job and its stay) carry the run's tags.
TEST_F(Traceability, AStationsRecordsCarryTheTagsOfItsPinnedImage) {
    Start();
    const CliResult run = RunCliProcess(OnPort({"station", "--count", "1", "--report", report, "--tag", "station=S1", "--tag",
                                                "operator=ann", "flash-write", image, "--expect-sha256", kImageSha256}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Flash(0, kImageText.size()), ImageBytes());
    const std::vector<std::string> lines = RecordLines();
    ASSERT_EQ(lines.size(), 2u);  // the unit's job, its stay
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.ends_with(R"(,"tags":{"station":"S1","operator":"ann"}})")) << line;
    }
    EXPECT_EQ(nlohmann::json::parse(lines[0]).at("sha256"), kImageSha256);
}

}  // namespace
