// The journal of --resume as the console program meets it: an entry that is
// damaged, or is no file at all, is said in one line and not used (no
// crash, no wait); a job given a relative file name goes on where it
// stopped; the command that goes on shows no control byte of a file name
// and gives the same job back when pasted into a shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "cli_process.h"
#include "cli_program.h"
#include "support/byte_pattern.h"

namespace {

using namespace std::chrono_literals;

constexpr size_t kPiece = 262144;
constexpr size_t kFlashSize = 16 * 1024 * 1024;

// The test runs in `folder` while it lives: relative names are the point.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

std::string TextOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class JournalProgram : public CliProgram {
protected:
    // The unit behind a name of the test's own, so that one started later
    // is the same port to the journal.
    void StartBehindLink(std::vector<std::string> simArgs = {}) {
        Start(std::move(simArgs));
        std::filesystem::remove(port);
        std::filesystem::create_symlink(sim->Path(), port);
    }
    std::vector<std::string> OnLink(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--port", port});
        return args;
    }
    // A unit whose flash holds the image already, for reads.
    void FlashHoldsTheImage() {
        std::vector<uint8_t> whole(kFlashSize, 0xFF);
        std::copy(image.begin(), image.end(), whole.begin());
        File("flash.bin", whole);
    }
    // The one entry the journal holds.
    std::string EntryFile() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir + "/state/tr-mx8qn-l_tool/resume")) {
            if (entry.path().extension() == ".json") return entry.path().string();
        }
        return {};
    }
    // Piece command lines the unit has seen, from its --verbose output.
    size_t PieceLinesSeen() const {
        const std::string seen = sim->ErrorOutput();
        size_t count = 0;
        for (size_t at = seen.find(" IFL "); at != std::string::npos; at = seen.find(" IFL ", at + 1)) ++count;
        return count;
    }

    const std::vector<uint8_t> image = Pattern(3 * kPiece, 7);
    const std::string size = std::to_string(3 * kPiece);
    const std::string cut = std::to_string(kPiece + 100);  // a line that ends in piece 2
    std::string port = dir + "/port";
};

TEST_F(JournalProgram, AnEntryThatIsDamagedOrNoFileIsSaidInOneLineAndNotUsed) {
    const std::string imagePath = File("image.bin", image);
    StartBehindLink({"--hangup-after", cut});
    ASSERT_EQ(RunCliProcess(OnLink({"flash-write", imagePath})).status, 1);
    const std::string entry = EntryFile();
    ASSERT_NE(entry, "");
    const std::string good = TextOf(entry);
    const auto edited = [&good](const std::string& field, const std::string& value) {
        std::string text = good;
        const size_t at = text.find("\"" + field + "\":");
        const size_t from = at + field.size() + 3;
        return text.replace(from, text.find_first_of(",}", from) - from, value);
    };
    const auto fifo = [](const std::string& at) { ::mkfifo(at.c_str(), 0600); };
    const struct {
        const char* name;
        std::string text;                           // the entry's text, or
        void (*plant)(const std::string& at) = nullptr;  // something else in its place
        const char* said = "is damaged";
    } rows[] = {
        {"format as a string", edited("format", "\"1\"")},
        {"format null", edited("format", "null")},
        {"format as an array", edited("format", "[1]")},
        {"next piece as an object", edited("next_piece", "{}")},
        {"next piece negative", edited("next_piece", "-2")},
        {"length past 64 bits", edited("length", "18446744073709551616")},
        {"a FIFO", {}, fifo, "is not a regular file"},
        {"a folder", {}, [](const std::string& at) { std::filesystem::create_directory(at); }, "is not a regular file"},
        {"a link to a device", {}, [](const std::string& at) { std::filesystem::create_symlink("/dev/zero", at); },
         "is not a regular file"},
    };
    StartBehindLink({"--verbose"});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(entry);
        if (row.plant != nullptr) {
            row.plant(entry);
        } else {
            std::ofstream(entry, std::ios::binary) << row.text;
        }
        CliProcess cli(OnLink({"flash-write", imagePath, "--resume"}));
        EXPECT_EQ(cli.Wait(10s), 2);
        EXPECT_EQ(std::count(cli.Err().begin(), cli.Err().end(), '\n'), 1) << cli.Err();
        EXPECT_NE(cli.Err().find("--resume: the journal entry " + entry + " " + row.said), std::string::npos) << cli.Err();
        EXPECT_TRUE(cli.Err().ends_with("; it is not used; nothing sent\n")) << cli.Err();
        EXPECT_EQ(cli.Out(), "");
    }
    EXPECT_EQ(PieceLinesSeen(), 0u);
    EXPECT_TRUE(PortIsFree(sim->Path()));
}

// Interrupted, then the same command with --resume, from the folder that
// holds the files: the entry saved under the name as given is found again.
TEST_F(JournalProgram, AJobGivenARelativeNameGoesOnWithResume) {
    FlashHoldsTheImage();
    File("image.bin", image);
    const InFolder here(dir);
    const struct {
        const char* job;
        std::vector<std::string> args;
        const char* fault;
        const char* result;  // the file that ends up holding the image
    } rows[] = {
        {"read", {"flash-read", "back.bin", "--size", size}, "--hangup-after-sent", "back.bin"},
        {"write", {"flash-write", "image.bin"}, "--hangup-after", "flash.bin"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.job);
        StartBehindLink({row.fault, cut});
        const CliResult cutShort = RunCliProcess(OnLink(row.args));
        ASSERT_EQ(cutShort.status, 1) << cutShort.err;
        EXPECT_NE(cutShort.err.find("to go on from piece 2 of 3"), std::string::npos) << cutShort.err;

        StartBehindLink();
        std::vector<std::string> resumed = row.args;
        resumed.push_back("--resume");
        const CliResult run = RunCliProcess(OnLink(resumed));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("resuming at piece 2 of 3"), std::string::npos) << run.err;
        EXPECT_TRUE(ReadFile(row.result, 0, image.size()) == image);
        sim.reset();
    }
}

// A receive file whose name holds an escape sequence, a tab, a line end,
// DEL, a quote and a backslash: the command that goes on shows none of them
// raw, and pasted into a shell it reads the rest into that very file.
TEST_F(JournalProgram, TheCommandThatGoesOnShowsNoControlByteAndPastesBackIntoAShell) {
    FlashHoldsTheImage();
    const InFolder here(dir);
    const std::string name = "back\x1b[31m\t\n\x7f'\\.bin";
    StartBehindLink({"--hangup-after-sent", cut});
    const CliResult cutShort = RunCliProcess(OnLink({"flash-read", name, "--size", size}));
    ASSERT_EQ(cutShort.status, 1) << cutShort.err;
    const std::string lead = "(or the same with --resume):\n  ";
    const size_t at = cutShort.err.find(lead);
    ASSERT_NE(at, std::string::npos) << cutShort.err;
    const std::string command = cutShort.err.substr(at + lead.size(), cutShort.err.find('\n', at + lead.size()) - at - lead.size());
    EXPECT_TRUE(std::none_of(command.begin(), command.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        << command;

    StartBehindLink();
    std::ofstream("go-on.sh") << command << '\n';
    const std::string folder = std::filesystem::path(TRMX_CLI_PATH).parent_path().string();
    const int status = std::system(("PATH='" + folder + "':\"$PATH\" bash go-on.sh >go-on.out 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << command << '\n' << TextOf("go-on.out");
    EXPECT_TRUE(ReadFile(name) == image) << command;
}

}  // namespace
