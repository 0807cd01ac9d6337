// A file read whole only when it is a regular file within its limit: what
// else lies at a name (a folder, a FIFO with no writer, an endless device)
// is refused at once, with the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace {

class RegularFiles : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(m_dir); }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    const std::string m_dir =
        std::filesystem::temp_directory_path().string() + "/trmx-regular-files-" + std::to_string(::getpid());
};

TEST_F(RegularFiles, OnlyARegularFileWithinTheLimitIsRead) {
    constexpr uint64_t kLimit = 100000;
    const std::string fifo = m_dir + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(m_dir + "/folder");
    const std::string atLimit = Write("at-limit", std::string(kLimit, 'x'));
    const std::string overLimit = Write("over-limit", std::string(kLimit + 1, 'x'));
    std::filesystem::create_symlink("at-limit", m_dir + "/link");
    struct Row {
        std::string path;
        std::optional<size_t> size;  // read with this many bytes, or refused
        std::string says;
    };
    const Row rows[] = {
        {Write("empty", ""), 0, ""},
        {Write("bytes", std::string("a\0b\r\n", 5)), 5, ""},
        {atLimit, kLimit, ""},
        {m_dir + "/link", kLimit, ""},
        {overLimit, std::nullopt, "it is larger than 100000 bytes"},
        {m_dir + "/folder", std::nullopt, "it is a folder"},
        {fifo, std::nullopt, "it is not a regular file"},
        {"/dev/zero", std::nullopt, "it is not a regular file"},
        {m_dir + "/none", std::nullopt, "No such file or directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const platform::WholeFile file = platform::ReadRegularFile(row.path, kLimit);
        EXPECT_EQ(file.bytes.has_value(), row.size.has_value()) << file.problem;
        if (row.size) {
            EXPECT_EQ(file.bytes->size(), *row.size);
        }
        EXPECT_NE(file.problem.find(row.says), std::string::npos) << file.problem;
    }
}

}  // namespace
