// The ports file is read only when it is a regular file of at most 1 MiB:
// anything else is refused as a whole, at once, with a reason the console
// can show. Real files, FIFOs, folders and devices in a folder of the test's
// own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "link/com_ports.h"

namespace {

using namespace std::chrono_literals;

// A folder of this test's own, removed at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = ::testing::TempDir() + "/trmx-ports-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempFolder() {
        if (!m_path.empty()) std::filesystem::remove_all(m_path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file of exactly `size` bytes that maps COM2 on its first line; the rest
// is one comment line.
void WriteMappingOfSize(const std::string& path, size_t size) {
    const std::string mapping = "COM2=/dev/ttyUSB1\n#";
    WriteFile(path, mapping + std::string(size - mapping.size(), 'x'));
}

struct FileCase {
    const char* name;
    std::function<void(const std::string& path)> make;  // puts something at the path (or nothing)
    const char* refusal;                                // after "<path>"; "" when read
    std::map<int, std::string> mappings;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class PortsFileKinds : public ::testing::TestWithParam<FileCase> {};

TEST_P(PortsFileKinds, ReadOnlyWhenARegularFileOfAtMostOneMiB) {
    const FileCase& c = GetParam();
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.Path() + "/ports";
    c.make(path);
    const PortsFileContents contents = LoadPortsFile(path);
    EXPECT_EQ(contents.refusal, *c.refusal == '\0' ? std::string() : path + c.refusal);
    EXPECT_EQ(contents.mappings, c.mappings);
    if (*c.refusal != '\0') {
        EXPECT_TRUE(contents.ignoredLines.empty());
    }
    // The older call gives the same mappings.
    EXPECT_EQ(ReadPortsFile(path), c.mappings);
}

const std::map<int, std::string> kCom2 = {{2, "/dev/ttyUSB1"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, PortsFileKinds,
    ::testing::Values(
        FileCase{"RegularFile", [](const std::string& p) { WriteFile(p, "# adapters\nCOM2 = /dev/ttyUSB1\n"); }, "",
                 kCom2},
        FileCase{"Absent", [](const std::string&) {}, "", {}},
        FileCase{"Empty", [](const std::string& p) { WriteFile(p, ""); }, "", {}},
        FileCase{"LinkToARegularFile",
                 [](const std::string& p) {
                     WriteFile(p + ".real", "COM2=/dev/ttyUSB1\n");
                     ASSERT_EQ(::symlink((p + ".real").c_str(), p.c_str()), 0);
                 },
                 "", kCom2},
        FileCase{"ExactlyOneMiB", [](const std::string& p) { WriteMappingOfSize(p, kPortsFileLimit); }, "", kCom2},
        // Refused as a whole: its first line would map COM2.
        FileCase{"OneMiBAndOneByte", [](const std::string& p) { WriteMappingOfSize(p, kPortsFileLimit + 1); },
                 ": larger than 1 MiB", {}},
        FileCase{"Folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
                 ": not a regular file", {}},
        // Read, it would never end.
        FileCase{"LinkToDevZero", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
                 ": not a regular file", {}},
        FileCase{"LinkToDevNull", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); },
                 ": not a regular file", {}}),
    [](const ::testing::TestParamInfo<FileCase>& param) { return std::string(param.param.name); });

// Opened for reading, a FIFO without a writer blocks until one comes. The
// load runs aside so that a regression fails here instead of hanging: the
// test then plays the writer that ends the wait.
TEST(PortsFileFifo, IsRefusedWithoutWaitingForAWriter) {
    TempFolder folder;
    const std::string path = folder.Path() + "/ports";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto load = std::async(std::launch::async, [&path] { return LoadPortsFile(path); });
    if (load.wait_for(5s) != std::future_status::ready) {
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "reading a FIFO as the ports file waited for a writer";
    }
    EXPECT_EQ(load.get().refusal, path + ": not a regular file");
}

// Where the console looks: a refused file is passed over for the next one,
// and said why.
class PortsFileSearch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_home.Path().empty());
        ASSERT_FALSE(m_system.Path().empty());
        std::filesystem::create_directories(m_home.Path() + "/tr-mx8qn-l_tool");
        std::filesystem::create_directories(m_system.Path() + "/tr-mx8qn-l_tool");
        WriteFile(SystemFile(), "COM3=/dev/trmx-system-adapter\nCOM5=/dev/trmx-unplugged\n");
        setenv("XDG_CONFIG_HOME", m_home.Path().c_str(), 1);
        setenv("XDG_CONFIG_DIRS", m_system.Path().c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "TRMX_COM5"}) unsetenv(name);
    }
    std::string HomeFile() const { return m_home.Path() + "/tr-mx8qn-l_tool/ports"; }
    std::string SystemFile() const { return m_system.Path() + "/tr-mx8qn-l_tool/ports"; }

    TempFolder m_home;
    TempFolder m_system;
};

TEST_F(PortsFileSearch, ARefusedFileIsPassedOverAndSaidWhy) {
    ASSERT_EQ(::mkfifo(HomeFile().c_str(), 0600), 0);
    EXPECT_EQ(PortsFiles(), (std::vector<std::string>{HomeFile(), SystemFile()}));
    const ComMapping mapping = MapComPort(3);
    EXPECT_EQ(mapping.device, "/dev/trmx-system-adapter");
    EXPECT_EQ(mapping.source, ComSource::PortsFile);
    EXPECT_EQ(PortsFileRefusals(), std::vector<std::string>{HomeFile() + ": not a regular file"});
}

TEST_F(PortsFileSearch, EveryFileReadMeansNoRefusals) {
    WriteFile(HomeFile(), "COM3=/dev/trmx-home-adapter\n");
    EXPECT_EQ(MapComPort(3).device, "/dev/trmx-home-adapter");
    EXPECT_TRUE(PortsFileRefusals().empty());
}

TEST_F(PortsFileSearch, APortProblemNamesTheRefusedFile) {
    WriteMappingOfSize(HomeFile(), kPortsFileLimit + 1);
    EXPECT_EQ(DescribePortProblem("/dev/trmx-unplugged", 5),
              "COM5 is /dev/trmx-unplugged (ports file), which does not exist; " + HomeFile() +
                  ": larger than 1 MiB, not used");
    // A device path named as such, or a COMn that TRMX_COM<n> maps, owes
    // nothing to a ports file.
    EXPECT_EQ(DescribePortProblem("/dev/trmx-unplugged", 0), "/dev/trmx-unplugged: no such device");
    setenv("TRMX_COM5", "/dev/trmx-unplugged", 1);
    EXPECT_EQ(DescribePortProblem("/dev/trmx-unplugged", 5),
              "COM5 is /dev/trmx-unplugged (TRMX_COM5), which does not exist");
}

}  // namespace
