// Small files the program keeps for itself: read only when they are plain
// files, never past a limit, and never waited on; new ones created where
// nothing was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace {

using Result = platform::FileContents::Result;

// Each test starts with an empty folder of its own: the process number keeps concurrent runs
// apart, and TearDown empties the name for the next test in the same process.
class SmallFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path().string() + "/files-test-" + std::to_string(::getpid());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string File(const std::string& name, const std::string& text) const {
        const std::string path = folder + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller gets the path.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string folder;
};

TEST_F(SmallFiles, OnlyAPlainFileWithinTheLimitIsRead) {
    const std::string fifo = folder + "/fifo";
    // A plain blocking open of this FIFO for reading would hang the test, as nothing ever opens
    // its write end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Rows are built in order: "under a file" needs the "full" file made by the first row, so that
    // the path runs through a plain file, not a missing folder.
    const struct {
        const char* name;
        std::string path;
        Result result;
    } rows[] = {
        {"as large as the limit", File("full", std::string(16, 'x')), Result::Read},
        {"empty", File("empty", ""), Result::Read},
        {"one byte past the limit", File("over", std::string(17, 'x')), Result::TooLarge},
        {"absent", folder + "/none", Result::Absent},
        {"under a file", folder + "/full/none", Result::Absent},
        {"a FIFO with no writer", fifo, Result::NotRegular},
        {"a folder", folder, Result::NotRegular},
        {"a device", "/dev/zero", Result::NotRegular},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const platform::FileContents contents = platform::ReadRegularFile(row.path, 16);
        EXPECT_EQ(contents.result, row.result) << contents.reason;
        // A reason is given exactly when the read is refused.
        EXPECT_EQ(contents.Read(), contents.reason.empty());
        if (row.result == Result::Read) {
            EXPECT_EQ(contents.bytes.size(), std::filesystem::file_size(row.path));
        } else {
            // Nothing partial comes back: the 17-byte file yields no bytes, not its first 16.
            EXPECT_EQ(contents.bytes, "");
        }
    }
}

TEST_F(SmallFiles, AUniqueFileIsNewEachTimeAndBesideItsStem) {
    const std::string stem = folder + "/entry.partial";
    std::string first;
    std::string second;
    const int a = platform::CreateUniqueFile(stem, &first);
    const int b = platform::CreateUniqueFile(stem, &second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(first, second);
    // Searching back from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(first.rfind(stem + "-", 0), 0u) << first;
    EXPECT_EQ(platform::WriteFully(a, "new", 3), 3u);
    EXPECT_EQ(platform::CloseFile(a), 0);
    EXPECT_EQ(platform::CloseFile(b), 0);
    // Reading by name shows that the first path belongs to descriptor a, not b.
    EXPECT_EQ(platform::ReadRegularFile(first, 16).bytes, "new");
    // A folder that is not there: said, not created.
    EXPECT_LT(platform::CreateUniqueFile(folder + "/none/entry", &first), 0);
}

}  // namespace
