// The files the operator names, opened as the jobs open them: a receive
// file is never a FIFO, and no open waits for the other end of one (the
// job would hold its port for ever).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/append_file.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

class OpenedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() /
                   ("trmx-files-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(m_folder);
        fifo = (m_folder / "fifo").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        file = (m_folder / "file.bin").string();
        std::ofstream(file, std::ios::binary) << "kept";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string fifo;
    std::string file;

private:
    fs::path m_folder;
};

// With nobody reading the FIFO, and with a reader that never reads: both
// refused at once (a hang here is the fault), the FIFO left as it was.
TEST_F(OpenedFiles, AReceiveFileIsNeverAFifo) {
    using Open = int (*)(const std::string&);
    const std::pair<const char*, Open> opens[] = {{"create", platform::CreateFileForWriting},
                                                  {"update", platform::OpenFileForUpdate}};
    for (const bool reader : {false, true}) {
        const int readerFd = reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        for (const auto& [name, open] : opens) {
            SCOPED_TRACE(std::string(name) + (reader ? ", a reader there" : ", no reader"));
            errno = 0;
            EXPECT_EQ(open(fifo), -1);
            EXPECT_NE(errno, 0);
        }
        if (readerFd >= 0) ::close(readerFd);
    }
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // A device such as /dev/full opens: its writes fail at once, as the pages say.
    const int device = platform::CreateFileForWriting("/dev/full");
    ASSERT_GE(device, 0);
    EXPECT_EQ(platform::KindOfOpenFile(device), platform::OpenFileKind::CharacterDevice);
    platform::CloseFile(device);

    const int fd = platform::OpenFileForUpdate(file);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(platform::KindOfOpenFile(fd), platform::OpenFileKind::Regular);
    EXPECT_EQ(platform::OpenFileSize(fd), 4u);
    platform::CloseFile(fd);
}

TEST_F(OpenedFiles, AppendingOrReadingNeverWaitsAndTheKindIsThatOfTheDescriptor) {
    // A write end with no reader is refused by the system at once.
    EXPECT_EQ(platform::OpenFileForAppending(fifo), -1);
    const int readerFd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readerFd, 0);
    const int writer = platform::OpenFileForAppending(fifo);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(platform::KindOfOpenFile(writer), platform::OpenFileKind::Other);
    // Writes wait again once it is open: the descriptor is no longer non-blocking.
    EXPECT_EQ(::fcntl(writer, F_GETFL) & O_NONBLOCK, 0);
    platform::CloseFile(writer);
    ::close(readerFd);

    const int reading = platform::OpenFileForReading(fifo);  // no writer: the end at once
    ASSERT_GE(reading, 0);
    char byte = 0;
    EXPECT_EQ(platform::ReadFromFile(reading, &byte, 1), 0);
    platform::CloseFile(reading);

    const int device = platform::OpenFileForAppending("/dev/null");
    ASSERT_GE(device, 0);
    EXPECT_EQ(platform::KindOfOpenFile(device), platform::OpenFileKind::CharacterDevice);
    platform::CloseFile(device);
}

}  // namespace
