// The serials a station's scanner types on standard input, as the station
// meets them: a real pipe (or a pseudo-terminal nobody types on) as the
// input, each line landing in the slot it names or said in one line.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cli/runners/serial_scans.h"
#include "support/manual_clock.h"

namespace {

constexpr uint32_t kLongEnough = 60000;  // a limit no passing test reaches

class Scans : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::pipe(m_pipe), 0); }
    void TearDown() override {
        m_scans.reset();
        for (const int end : m_pipe) {
            if (end >= 0) ::close(end);
        }
    }

    SerialScans& Open(std::vector<std::string> ports, int fd = -1) {
        m_scans = std::make_unique<SerialScans>(
            std::move(ports), fd >= 0 ? fd : m_pipe[0],
            [this](const std::string& line) { Note(m_said, line); },
            [this](const std::string& port, const std::string& serial) { Note(m_scanned, port + " " + serial); });
        m_scans->Start();
        return *m_scans;
    }
    void Type(const std::string& bytes) { ASSERT_EQ(::write(m_pipe[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    void EndInput() {
        ::close(m_pipe[1]);
        m_pipe[1] = -1;
    }
    // Everything typed so far has been read: the input ends, and the scans see it.
    void ReadAll(const std::string& anyPort) {
        EndInput();
        while (m_scans->WaitFor(anyPort, kLongEnough) && !m_scans->Ended()) {
            // A serial waiting for that slot answers at once; the end is what is waited for.
            std::unique_lock hold(m_lock);
            m_changed.wait_for(hold, std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(m_scans->Ended());
    }
    std::vector<std::string> Said() {
        std::lock_guard hold(m_lock);
        return m_said;
    }
    std::vector<std::string> Scanned() {
        std::lock_guard hold(m_lock);
        return m_scanned;
    }

    int m_pipe[2] = {-1, -1};
    std::unique_ptr<SerialScans> m_scans;

private:
    void Note(std::vector<std::string>& lines, const std::string& line) {
        std::lock_guard hold(m_lock);
        lines.push_back(line);
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_said;
    std::vector<std::string> m_scanned;
};

// With one slot the whole line is the serial (blanks inside it kept); a
// line that names the slot first is taken as well.
TEST_F(Scans, OneSlotTakesEachLineAsItsSerial) {
    const struct {
        const char* typed;
        const char* serial;
    } rows[] = {
        {"A123\n", "A123"},
        {"  SN 00 17 \t\r\n", "SN 00 17"},
        {"com3 B456\n", "B456"},
        {"COM3\n", "COM3"},  // nothing after it: the line is a serial
        {"Größe-7\n", "Größe-7"},
    };
    SerialScans& scans = Open({"COM3"});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        Type(row.typed);
        ASSERT_TRUE(scans.WaitFor("COM3", kLongEnough));
        EXPECT_EQ(scans.Take("COM3"), row.serial);
        EXPECT_EQ(scans.Take("COM3"), std::nullopt);  // taken once
    }
    EXPECT_EQ(Said(), std::vector<std::string>());
}

// Each line lands in the slot it names: as given on the command line, a
// COMn in any case.
TEST_F(Scans, SeveralSlotsTakeTheLinesThatNameThem) {
    SerialScans& scans = Open({"COM3", "/dev/ttyUSB0", "tcp://host:4001"});
    Type("com3 A1\n/dev/ttyUSB0   B2\ntcp://host:4001 C 3\n");
    ReadAll("COM3");
    EXPECT_EQ(scans.Take("COM3"), "A1");
    EXPECT_EQ(scans.Take("/dev/ttyUSB0"), "B2");
    EXPECT_EQ(scans.Take("tcp://host:4001"), "C 3");
    EXPECT_EQ(Scanned(), (std::vector<std::string>{"COM3 A1", "/dev/ttyUSB0 B2", "tcp://host:4001 C 3"}));
    EXPECT_EQ(Said(), std::vector<std::string>());
}

// A line that is no scan is said in one line and changes nothing; the
// lines after it still count.
TEST_F(Scans, ABadLineIsSaidAndSkipped) {
    const struct {
        std::string typed;
        std::string said;
    } rows[] = {
        {"COM9 A123", "scan \"COM9 A123\": no slot COM9 (COM3, COM4)"},
        {"/dev/ttyS0 A123", "scan \"/dev/ttyS0 A123\": no slot /dev/ttyS0 (COM3, COM4)"},
        {"A123", "scan \"A123\": no slot A123 (COM3, COM4)"},
        {"COM3", "scan \"COM3\": no serial after the port: a line is PORT SERIAL"},
        {"COM3 " + std::string(65, 'x'), "scan \"COM3 " + std::string(65, 'x') + "\": a serial is at most 64 characters"},
        {"COM3 A\x01" "B", "scan \"COM3 A\\x01B\": a serial holds no control bytes"},
        {"COM3 A\xff", "scan \"COM3 A\\xFF\": a serial is UTF-8 text"},
    };
    SerialScans& scans = Open({"COM3", "COM4"});
    for (const auto& row : rows) Type(row.typed + "\n");
    Type("COM4 " + std::string(64, 'y') + "\n");
    ReadAll("COM3");
    std::vector<std::string> expected;
    for (const auto& row : rows) expected.push_back(row.said);
    EXPECT_EQ(Said(), expected);
    EXPECT_EQ(scans.Take("COM3"), std::nullopt);
    EXPECT_EQ(scans.Take("COM4"), std::string(64, 'y'));
}

TEST_F(Scans, BlankLinesAreSkippedAndCrLfEndsALine) {
    SerialScans& scans = Open({"COM3", "COM4"});
    Type("\n \r\n\t\n\r\nCOM3 A1\r\nCOM4 B2\n");
    ReadAll("COM3");
    EXPECT_EQ(scans.Take("COM3"), "A1");
    EXPECT_EQ(scans.Take("COM4"), "B2");
    EXPECT_EQ(Said(), std::vector<std::string>());
}

// A slot keeps one serial: a second scan before a unit took the first
// replaces it, and says so; each accepted scan is told to the station.
TEST_F(Scans, ANewScanReplacesOneNoUnitTook) {
    SerialScans& scans = Open({"COM3", "COM4"});
    Type("COM3 A1\nCOM3 B2\n");
    ReadAll("COM4");
    EXPECT_EQ(scans.Take("COM3"), "B2");
    EXPECT_EQ(scans.Take("COM3"), std::nullopt);
    EXPECT_EQ(Said(), std::vector<std::string>{"COM3: serial B2 replaces A1, which no unit took"});
    EXPECT_EQ(Scanned(), (std::vector<std::string>{"COM3 A1", "COM3 B2"}));
}

// The end of the input only means no more scans: a last line without its
// line end still counts, and a wait for a scan ends at once instead of at
// its limit.
TEST_F(Scans, TheEndOfTheInputEndsOnlyTheScans) {
    SerialScans& scans = Open({"COM3", "COM4"});
    Type("COM3 A1\nCOM4 B2");
    EndInput();
    ASSERT_TRUE(scans.WaitFor("COM3", kLongEnough));
    EXPECT_EQ(scans.Take("COM3"), "A1");
    EXPECT_TRUE(scans.WaitFor("COM4", kLongEnough));
    EXPECT_EQ(scans.Take("COM4"), "B2");
    EXPECT_FALSE(scans.WaitFor("COM4", kLongEnough));  // ended: returns without the limit
    EXPECT_TRUE(scans.Ended());
    EXPECT_FALSE(scans.WaitFor("COM9", kLongEnough));  // no such slot
}

// A wait for a scan that does not come gives up after its time on the
// program's clock.
TEST_F(Scans, AWaitGivesUpAfterItsTime) {
    ManualClock clock(1000);
    clock.Install();
    SerialScans& scans = Open({"COM3"});
    EXPECT_FALSE(scans.WaitFor("COM3", 3000));
    EXPECT_GE(clock.Now(), 4000u);
    EXPECT_FALSE(scans.Ended());
}

// Stop ends the reading at once while nobody types, on a pipe and on a
// terminal; nothing typed after it is applied or said.
TEST_F(Scans, StopEndsTheReadingAtOnceWhileNothingIsTyped) {
    SerialScans& scans = Open({"COM3"});
    scans.Stop();
    Type("A123\n");
    EXPECT_EQ(scans.Take("COM3"), std::nullopt);
    EXPECT_FALSE(scans.WaitFor("COM3", kLongEnough));
    EXPECT_EQ(Scanned(), std::vector<std::string>());

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    Open({"COM3"}, terminal);
    m_scans.reset();  // the destructor stops it
    ::close(terminal);
    ::close(master);
}

// A line longer than the longest is said once and skipped as it comes;
// the longest line is still a line (here: too long for a serial).
TEST_F(Scans, AnOverlongLineIsSkipped) {
    SerialScans& scans = Open({"COM3", "COM4"});
    const std::string longest = "COM3 " + std::string(kLongestScanLine - 5, 'x');
    Type(longest + "\r\n");
    Type(longest + "x\n");
    Type(std::string(3 * kLongestScanLine, 'y') + "\nCOM4 A1\n");
    ReadAll("COM3");
    const std::vector<std::string> said = Said();
    ASSERT_EQ(said.size(), 3u);
    EXPECT_NE(said[0].find("a serial is at most 64 characters"), std::string::npos) << said[0];
    EXPECT_EQ(said[1], "scan: a line of more than 4096 bytes is skipped");
    EXPECT_EQ(said[2], said[1]);
    EXPECT_EQ(scans.Take("COM4"), "A1");
}

// Standard input that never ends a line (/dev/zero) is no scanner: the
// scans end once a line has run far past the longest, instead of reading
// it for ever.
TEST_F(Scans, AnInputWithoutLineEndsEndsTheScans) {
    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    SerialScans& scans = Open({"COM3"}, zero);
    ReadAll("COM3");
    EXPECT_EQ(Said(), (std::vector<std::string>{"scan: a line of more than 4096 bytes is skipped",
                                                "scan: standard input brings no line ends (65536 bytes without one): it is read no more"}));
    EXPECT_EQ(scans.Take("COM3"), std::nullopt);
    m_scans.reset();
    ::close(zero);
}

}  // namespace
