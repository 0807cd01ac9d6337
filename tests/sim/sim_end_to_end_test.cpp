// The simulated unit as a program, driven over a real pty through the tool's
// own link layer (SerialPort and the link operations of the application).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "link/serial_port.h"
#include "ser2net_process.h"
#include "sim/unit.h"
#include "sim_process.h"
#include "support/file_bytes.h"
#include "support/link_fixture.h"

namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

constexpr uint32_t kPiece = 262144;
const std::string kTimeOut = "<time-out>";

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return bytes;
}

// The tool side of one session with a running sim.
class ToolSide {
public:
    explicit ToolSide(const std::string& path) {
        ConfigureForLink(m_port, path, m_link);
        m_link.m_port = &m_port;
        m_open = m_port.Open() == 1;
    }
    ~ToolSide() { Close(); }
    void Close() {
        if (m_open) m_port.Close();
        m_open = false;
    }
    bool Open() const { return m_open; }
    SerialLink& Link() { return m_link; }
    SerialPort& Port() { return m_port; }

    void Send(const std::string& text) { m_link.SendData(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())); }
    void Send(const std::vector<uint8_t>& bytes) { m_link.SendData(bytes.data(), static_cast<uint32_t>(bytes.size())); }
    std::string ReadLine(uint32_t limitMs = 3000) {
        uint8_t buffer[101] = {};
        if (m_link.ReadLine(buffer, limitMs) != 0) return kTimeOut;
        return reinterpret_cast<const char*>(buffer);
    }
    std::optional<std::vector<uint8_t>> ReadBytes(size_t count, uint32_t limitMs = 5000) {
        std::vector<uint8_t> bytes(count);
        if (m_link.ReadBytes(bytes.data(), static_cast<uint32_t>(count), limitMs) != 0) return std::nullopt;
        return bytes;
    }
    // The ordinary command cycle: clear, send the line with CR, read the reply.
    std::string Command(const std::string& line, uint32_t limitMs = 3000) {
        m_link.ClearReceiveRing();
        Send(line + "\r");
        return ReadLine(limitMs);
    }

private:
    PlainLink m_link;
    SerialPort m_port;
    bool m_open = false;
};

// A sim with its own flash file, and a tool session on it.
class SimSession : public ::testing::Test {
protected:
    void Start(std::vector<std::string> args) {
        args.insert(args.end(), {"--flash", m_flash});
        m_sim = std::make_unique<SimProcess>(args);
        ASSERT_FALSE(m_sim->Path().empty()) << m_sim->ErrorOutput();
        m_tool = std::make_unique<ToolSide>(m_sim->Path());
        ASSERT_TRUE(m_tool->Open()) << m_tool->Port().ErrorText();
    }
    void TearDown() override {
        m_tool.reset();
        m_sim.reset();
        std::remove(m_flash.c_str());
    }
    ToolSide& Tool() { return *m_tool; }
    SimProcess& Sim() { return *m_sim; }

    QuickCloseClock m_quickClose;
    std::string m_flash = TempFlashPath();
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<ToolSide> m_tool;
};

// The flash transfer of the tool: one cycle per piece of at most 262144 bytes.
::testing::AssertionResult WriteFlash(ToolSide& tool, uint32_t address, const std::vector<uint8_t>& image) {
    for (size_t offset = 0; offset < image.size(); offset += kPiece) {
        const size_t piece = std::min<size_t>(kPiece, image.size() - offset);
        char line[64];
        std::snprintf(line, sizeof line, "!1 IFL %06X %zu", static_cast<unsigned>(address + offset), piece);
        const std::string goAhead = tool.Command(line);
        if (goAhead != "@1 0") return ::testing::AssertionFailure() << line << " -> " << goAhead;
        tool.Send(std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(offset),
                                       image.begin() + static_cast<std::ptrdiff_t>(offset + piece)));
        const std::string stored = tool.ReadLine(10000);
        if (stored != "@1 0") return ::testing::AssertionFailure() << line << " payload -> " << stored;
    }
    return ::testing::AssertionSuccess();
}

// The tool's flash read-out: one request per piece of at most 262144 bytes.
std::optional<std::vector<uint8_t>> ReadFlash(ToolSide& tool, uint32_t address, size_t size, size_t request = kPiece) {
    std::vector<uint8_t> image;
    for (size_t offset = 0; offset < size; offset += request) {
        const size_t piece = std::min<size_t>(request, size - offset);
        char line[64];
        std::snprintf(line, sizeof line, "?1 IFL %06X %zu", static_cast<unsigned>(address + offset), piece);
        const std::string goAhead = tool.Command(line);
        if (goAhead != "@1 0") {
            ADD_FAILURE() << line << " -> " << goAhead;
            return std::nullopt;
        }
        auto bytes = tool.ReadBytes(piece, 10000);
        if (!bytes) {
            ADD_FAILURE() << line << ": payload incomplete";
            return std::nullopt;
        }
        image.insert(image.end(), bytes->begin(), bytes->end());
    }
    return image;
}

// The flash as read back against the image expected there, naming the first
// byte that differs.
::testing::AssertionResult SameImage(const std::optional<std::vector<uint8_t>>& back,
                                     const std::vector<uint8_t>& expected) {
    if (!back) return ::testing::AssertionFailure() << "nothing read back";
    if (back->size() != expected.size()) {
        return ::testing::AssertionFailure() << back->size() << " bytes read back, " << expected.size() << " expected";
    }
    const auto [got, want] = std::mismatch(back->begin(), back->end(), expected.begin());
    if (got == back->end()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "byte " << (got - back->begin()) << " is " << int{*got} << ", not "
                                         << int{*want};
}

std::vector<uint8_t> Part(const std::vector<uint8_t>& image, size_t from, size_t size) {
    return {image.begin() + static_cast<std::ptrdiff_t>(from), image.begin() + static_cast<std::ptrdiff_t>(from + size)};
}

// Waits for the port's monitor to notice the hang-up, which it reports as a
// failed call.
bool PortSawTheHangup(SerialPort& port) {
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (port.LastError() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return port.LastError() != 0;
}

TEST_F(SimSession, FlashImageWrittenInPiecesReadsBackIdenticalAlsoInTheNextRun) {
    Start({});
    const std::vector<uint8_t> image = Pattern(600000, 7);  // pieces of 262144, 262144 and 75712 bytes
    ASSERT_TRUE(WriteFlash(Tool(), 0x001000, image));
    auto back = ReadFlash(Tool(), 0x001000, image.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == image) << "read-back differs";
    // The bytes on either side are still erased.
    EXPECT_EQ(ReadFlash(Tool(), 0x000FFF, 1), std::vector<uint8_t>{0xFF});
    EXPECT_EQ(ReadFlash(Tool(), 0x001000 + 600000, 1), std::vector<uint8_t>{0xFF});

    m_tool.reset();
    m_sim.reset();
    Start({});
    back = ReadFlash(Tool(), 0x001000, image.size(), 100000);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == image) << "read-back after a restart differs";
}

TEST_F(SimSession, SetThenReqReturnsTheStoredValuesPerChannel) {
    Start({});
    struct Step {
        const char* line;
        const char* reply;
    };
    const Step steps[] = {
        {"?1 IA1", "@1 0 TR-MX8QN-L"},
        {"N", "@1 0"},
        {"?1 I01 2", "@1 0 2 0"},  // never set: the default
        {"!1 I01 2 1", "@1 0"},
        {"?1 I01 2", "@1 0 2 1"},
        {"?1 I01 3", "@1 0 3 0"},  // another channel keeps its own value
        {"!1 I55 3 1 -2048", "@1 0"},
        {"?1 I55 3", "@1 0 3 1 -2048"},
        {"!1 IE3 1 2 3 4 5 6 7 8", "@1 0"},
        {"?1 IE3", "@1 0 1 2 3 4 5 6 7 8"},
        {"!1 IGP 0 300", "@1 1"},  // out of range
        {"!1 IXX 0", "@1 1"},      // unknown code
    };
    for (const Step& step : steps) EXPECT_EQ(Tool().Command(step.line), step.reply) << step.line;
}

TEST_F(SimSession, LinesForAnotherIdGetNoReplyUntilTheIdIsChangedToThem) {
    Start({});
    // Had the unit answered the first line, its reply would be read first.
    Tool().Link().ClearReceiveRing();
    Tool().Send("?2 IA1\r?1 I1D\r");
    EXPECT_EQ(Tool().ReadLine(), "@1 0 1");

    EXPECT_EQ(Tool().Command("!1 I1D a"), "@1 0");  // answered under the old ID
    Tool().Link().ClearReceiveRing();
    Tool().Send("?1 IA1\r?A IA1\r?a IA1\r");
    EXPECT_EQ(Tool().ReadLine(), "@a 0 TR-MX8QN-L");
}

TEST_F(SimSession, BlockPayloadThatFollowsTheCommandLineInTheSameWriteIsTakenWhole) {
    Start({});
    std::vector<uint8_t> lut = Pattern(256, 3);
    lut[10] = '\r';  // a CR inside a payload ends nothing
    std::vector<uint8_t> both = Bytes("!1 IGR 4\r");
    both.insert(both.end(), lut.begin(), lut.end());
    Tool().Link().ClearReceiveRing();
    Tool().Send(both);
    EXPECT_EQ(Tool().ReadLine(), "@1 0");  // go-ahead
    EXPECT_EQ(Tool().ReadLine(), "@1 0");  // stored
    EXPECT_EQ(Tool().Command("?1 IGR 4"), "@1 0");
    EXPECT_EQ(Tool().ReadBytes(256), lut);
    EXPECT_EQ(Tool().Command("?1 IA1"), "@1 0 TR-MX8QN-L");  // back to command lines
}

TEST_F(SimSession, PayloadThatStopsIsGivenUpAndCommandLinesAreReadAgain) {
    Start({"--payload-timeout", "200"});
    EXPECT_EQ(Tool().Command("!1 IE2 0"), "@1 0");
    Tool().Send(std::vector<uint8_t>(100, 0x55));
    EXPECT_EQ(Tool().ReadLine(), "@1 1");
    EXPECT_EQ(Tool().Command("?1 IA1"), "@1 0 TR-MX8QN-L");
}

TEST_F(SimSession, OverlongLineGetsTheErrorReplyAndTheNextLineIsServed) {
    Start({});
    Tool().Link().ClearReceiveRing();
    Tool().Send(std::string(600, 'x') + "\r?1 IA1\r");
    EXPECT_EQ(Tool().ReadLine(), "@1 1");
    EXPECT_EQ(Tool().ReadLine(), "@1 0 TR-MX8QN-L");
}

TEST_F(SimSession, LinkNamesTheSlaveAndGoesAtExit) {
    const std::string link = m_flash + ".link";
    Start({"--link", link});
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), Sim().Path());
    EXPECT_EQ(Sim().Stop(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST_F(SimSession, ExitAfterHangupEndsOnceTheToolHasClosedTheLine) {
    Start({"--exit-after-hangup"});
    EXPECT_EQ(Tool().Command("?1 IA1"), "@1 0 TR-MX8QN-L");
    Tool().Close();
    EXPECT_EQ(Sim().WaitExit(5s), 0);
}

TEST_F(SimSession, WithoutExitAfterHangupANewSessionFollowsAClosedOne) {
    Start({});
    EXPECT_EQ(Tool().Command("!1 IL0 1"), "@1 0");
    m_tool.reset();
    m_tool = std::make_unique<ToolSide>(Sim().Path());
    ASSERT_TRUE(Tool().Open()) << Tool().Port().ErrorText();
    EXPECT_EQ(Tool().Command("?1 IL0"), "@1 0 1");
}

TEST(SimOnDevice, ServesAGivenSerialDeviceAndEndsWhenItHangsUp) {
    // The device is the slave of a pty whose master plays the tool's side.
    PtyPeer peer;
    const std::string flash = TempFlashPath();
    SimProcess sim({"--device", peer.SlavePath(), "--exit-after-hangup", "--flash", flash});
    ASSERT_EQ(sim.Path(), peer.SlavePath()) << sim.ErrorOutput();
    peer.Send("?1 IA1\r");
    EXPECT_EQ(peer.Receive(16), Bytes("@1 0 TR-MX8QN-L\r"));
    peer.HangUp();
    EXPECT_EQ(sim.WaitExit(5s), 0);
    std::remove(flash.c_str());
}

// ---------------------------------------------------------------- faults

TEST_F(SimSession, NoReplyLeavesTheToolToItsTimeLimit) {
    Start({"--no-reply"});
    EXPECT_EQ(Tool().Command("?1 IA1", 200), kTimeOut);
    EXPECT_EQ(Tool().Link().UnreadBytes(), 0u);
}

TEST_F(SimSession, FaultOnHitsOnlyTheNthCommand) {
    Start({"--no-reply", "--fault-on", "2"});
    Tool().Link().ClearReceiveRing();
    Tool().Send("?1 I00 0\r?1 I00 1\r?1 I00 2\r");
    EXPECT_EQ(Tool().ReadLine(), "@1 0 0 0");
    EXPECT_EQ(Tool().ReadLine(), "@1 0 2 0");
}

TEST_F(SimSession, LateReplyComesAfterTheDelay) {
    Start({"--late-reply", "300"});
    EXPECT_EQ(Tool().Command("?1 IA1", 100), kTimeOut);
    EXPECT_EQ(Tool().ReadLine(3000), "@1 0 TR-MX8QN-L");
}

TEST_F(SimSession, SplitReplyStillMakesOneLine) {
    Start({"--split-reply", "10"});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Tool().Command("?1 IA1"), "@1 0 TR-MX8QN-L");
    // 16 bytes with 15 gaps of 10 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 120ms);
}

TEST_F(SimSession, WrongIdGoAheadEndsTheBlockInBothDirections) {
    Start({"--wrong-id"});
    Tool().Link().ClearReceiveRing();
    // Req: no payload follows the wrong go-ahead, so the next reply is next in the ring.
    Tool().Send("?1 IE2 0\r?1 IA1\r");
    EXPECT_EQ(Tool().ReadLine(), "@2 0");
    EXPECT_EQ(Tool().ReadLine(), "@1 0 TR-MX8QN-L");
    // Set: the unit does not wait for a payload; the next line is a command again.
    Tool().Send("!1 IE2 0\r?1 IA1\r");
    EXPECT_EQ(Tool().ReadLine(), "@2 0");
    EXPECT_EQ(Tool().ReadLine(), "@1 0 TR-MX8QN-L");
}

TEST_F(SimSession, ShortPayloadSendsOnlyTheFirstBytes) {
    Start({"--short-payload", "10"});
    Tool().Link().ClearReceiveRing();
    Tool().Send("?1 IGR 0\r");
    EXPECT_EQ(Tool().ReadLine(), "@1 0");
    const auto first = Tool().ReadBytes(10);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, std::vector<uint8_t>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));  // the never-written LUT of channel 0
    // Whatever comes next is the following reply, not the rest of the table.
    Tool().Send("?1 IA1\r");
    EXPECT_EQ(Tool().ReadLine(), "@1 0 TR-MX8QN-L");
}

TEST_F(SimSession, HangupAfterClosesTheLineAndEnds) {
    Start({"--hangup-after", "12"});
    EXPECT_EQ(Tool().Command("?1 IA1"), "@1 0 TR-MX8QN-L");  // 7 bytes
    Tool().Send("?1 IA1\r");                                  // the 12th byte ends it
    EXPECT_EQ(Sim().WaitExit(5s), 0);
    EXPECT_EQ(Tool().ReadLine(300), kTimeOut);
    EXPECT_TRUE(PortSawTheHangup(Tool().Port()));
}

// The pieces of a flash write as the tool sends them, with the unit's reply
// after each payload ("@1 0" stored, "@1 1" refused).
std::vector<std::string> WritePiecesAndCollectReplies(ToolSide& tool, uint32_t address,
                                                      const std::vector<uint8_t>& image) {
    std::vector<std::string> replies;
    for (size_t offset = 0; offset < image.size(); offset += kPiece) {
        const size_t piece = std::min<size_t>(kPiece, image.size() - offset);
        char line[64];
        std::snprintf(line, sizeof line, "!1 IFL %06X %zu", static_cast<unsigned>(address + offset), piece);
        EXPECT_EQ(tool.Command(line), "@1 0") << line;
        tool.Send(std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(offset),
                                       image.begin() + static_cast<std::ptrdiff_t>(offset + piece)));
        replies.push_back(tool.ReadLine(10000));
    }
    return replies;
}

TEST_F(SimSession, RefusedPayloadOfTheSecondOfFourPiecesLeavesThatPieceAsItWas) {
    // Commands 1 to 4 write the old image, 5 to 8 the new one: the 6th is
    // the new image's second piece.
    Start({"--refuse-payload", "--fault-on", "6"});
    const size_t size = 3 * kPiece + 1000;  // four pieces
    const std::vector<uint8_t> oldImage = Pattern(size, 21);
    const std::vector<uint8_t> newImage = Pattern(size, 22);
    EXPECT_EQ(WritePiecesAndCollectReplies(Tool(), 0, oldImage),
              (std::vector<std::string>{"@1 0", "@1 0", "@1 0", "@1 0"}));
    EXPECT_EQ(WritePiecesAndCollectReplies(Tool(), 0, newImage),
              (std::vector<std::string>{"@1 0", "@1 1", "@1 0", "@1 0"}));
    std::vector<uint8_t> expected = newImage;
    std::copy(oldImage.begin() + kPiece, oldImage.begin() + 2 * kPiece, expected.begin() + kPiece);
    const auto back = ReadFlash(Tool(), 0, size);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == expected) << "the refused piece was stored, or another piece was not";
}

TEST_F(SimSession, RefusedTablePayloadKeepsTheTable) {
    Start({"--refuse-payload"});
    EXPECT_EQ(Tool().Command("!1 IGR 2"), "@1 0");  // the go-ahead is given
    Tool().Send(std::vector<uint8_t>(256, 0xA5));
    EXPECT_EQ(Tool().ReadLine(), "@1 1");
    EXPECT_EQ(Tool().Command("?1 IGR 2"), "@1 0");  // a Req block is not refused
    EXPECT_EQ(Tool().ReadBytes(256), sim::Unit::DefaultLut(2));
}

TEST_F(SimSession, HangupAfterSentCutsAReqPayloadInTheMiddle) {
    Start({"--hangup-after-sent", "105"});  // the go-ahead (5 bytes) and 100 bytes of the table
    Tool().Link().ClearReceiveRing();
    Tool().Send("?1 IGR 0\r");
    EXPECT_EQ(Tool().ReadLine(), "@1 0");
    std::vector<uint8_t> first(100);
    std::iota(first.begin(), first.end(), uint8_t{0});  // the never-written LUT of channel 0
    EXPECT_EQ(Tool().ReadBytes(100), first);
    EXPECT_EQ(Tool().ReadBytes(1, 300), std::nullopt);
    EXPECT_EQ(Sim().WaitExit(5s), 0);
    EXPECT_TRUE(PortSawTheHangup(Tool().Port()));
}

TEST_F(SimSession, HangupAfterSentEndsAlsoWhenTheToolReadsNothing) {
    // A tool side that never reads: the unit waits for it only so long.
    m_sim = std::make_unique<SimProcess>(std::vector<std::string>{"--hangup-after-sent", "5", "--flash", m_flash});
    ASSERT_FALSE(Sim().Path().empty()) << Sim().ErrorOutput();
    const int silent = ::open(Sim().Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(silent, 0);
    ASSERT_EQ(::write(silent, "?1 IA1\r", 7), 7);
    EXPECT_EQ(Sim().WaitExit(5s), 0) << Sim().ErrorOutput();
    ::close(silent);
}

TEST(SimOnDevice, HangupAfterSentClosesTheDeviceOnceTheBytesHaveGone) {
    PtyPeer peer;
    const std::string flash = TempFlashPath();
    SimProcess sim({"--device", peer.SlavePath(), "--hangup-after-sent", "10", "--flash", flash});
    ASSERT_EQ(sim.Path(), peer.SlavePath()) << sim.ErrorOutput();
    peer.Send("?1 IA1\r");
    // The receive ends at the hang-up, after exactly the bytes sent.
    EXPECT_EQ(peer.Receive(16), Bytes("@1 0 TR-MX"));
    EXPECT_EQ(sim.WaitExit(5s), 0);
    std::remove(flash.c_str());
}

TEST_F(SimSession, BaudPacesBothDirections) {
    // 50000 bit/s: 5000 bytes/s, so 1000 bytes take 200 ms each way.
    Start({"--baud", "50000"});
    const std::vector<uint8_t> image = Pattern(1000, 11);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WriteFlash(Tool(), 0, image));
    const auto writeTime = std::chrono::steady_clock::now() - start;
    start = std::chrono::steady_clock::now();
    const auto back = ReadFlash(Tool(), 0, image.size(), image.size());
    const auto readTime = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == image);
    // At most 10 ms of line time goes as a burst after the line was idle.
    EXPECT_GE(writeTime, 180ms);
    EXPECT_GE(readTime, 180ms);
    EXPECT_LT(writeTime, 3s);
    EXPECT_LT(readTime, 3s);
}

// ---------------------------------------------------------------- faults that happen once

TEST_F(SimSession, NoReplyOnTheNthLineLosesThatGoAheadAloneAndTheUnitWaitsForNoPayload) {
    // Commands: 1 the first piece, 2 the second piece's line (lost), 3 IA1,
    // 4 the second piece again.
    Start({"--no-reply", "--fault-on", "2"});
    const std::vector<uint8_t> image = Pattern(2 * kPiece, 31);
    ASSERT_TRUE(WriteFlash(Tool(), 0, Part(image, 0, kPiece)));
    Tool().Link().ClearReceiveRing();
    // A go-ahead would be read before IA1's reply; a unit waiting for the
    // payload would have taken IA1 as payload.
    Tool().Send("!1 IFL 040000 262144\r?1 IA1\r");
    EXPECT_EQ(Tool().ReadLine(), "@1 0 TR-MX8QN-L");
    ASSERT_TRUE(WriteFlash(Tool(), kPiece, Part(image, kPiece, kPiece)));
    EXPECT_TRUE(SameImage(ReadFlash(Tool(), 0, image.size()), image));
}

TEST_F(SimSession, CorruptedSetPayloadIsStoredAsItArrivedUntilThePieceIsWrittenAgain) {
    // Commands 1 and 2 write the two pieces; the second arrives with its byte
    // 1000 inverted and is answered as stored.
    Start({"--corrupt-payload", "1000", "--fault-on", "2"});
    const std::vector<uint8_t> image = Pattern(2 * kPiece, 41);
    ASSERT_TRUE(WriteFlash(Tool(), 0, image));
    std::vector<uint8_t> stored = image;
    stored[kPiece + 1000] = static_cast<uint8_t>(~stored[kPiece + 1000]);
    EXPECT_TRUE(SameImage(ReadFlash(Tool(), 0, image.size()), stored));
    ASSERT_TRUE(WriteFlash(Tool(), kPiece, Part(image, kPiece, kPiece)));
    EXPECT_TRUE(SameImage(ReadFlash(Tool(), 0, image.size()), image));
}

TEST_F(SimSession, CorruptedReqPayloadIsWrongOnTheLineOnly) {
    Start({"--corrupt-payload", "5", "--fault-on", "2"});
    const std::vector<uint8_t> piece = Pattern(1000, 43);
    ASSERT_TRUE(WriteFlash(Tool(), 0x2000, piece));
    std::vector<uint8_t> sent = piece;
    sent[5] = static_cast<uint8_t>(~sent[5]);
    EXPECT_TRUE(SameImage(ReadFlash(Tool(), 0x2000, piece.size()), sent));
    EXPECT_TRUE(SameImage(ReadFlash(Tool(), 0x2000, piece.size()), piece));
}

TEST_F(SimSession, ResetInPayloadReadsTheRestOfThePieceAsLinesAndKeepsWhatWasWritten) {
    Start({"--reset-in-payload", "100000", "--fault-on", "1"});
    const std::vector<uint8_t> image = Pattern(kPiece, 51);
    EXPECT_EQ(Tool().Command("!1 IFL 000000 262144"), "@1 0");
    Tool().Send(image);
    // The lone CR ends what the payload left after its last CR; IA1's reply
    // marks the end of the replies to the rest of the payload.
    Tool().Send("\r?1 IA1\r");
    std::map<std::string, size_t> replies;
    for (std::string reply = Tool().ReadLine(); reply != "@1 0 TR-MX8QN-L"; reply = Tool().ReadLine()) {
        ASSERT_NE(reply, kTimeOut) << "the unit is not back in step";
        ++replies[reply];
    }
    // No line of this payload reads as a command, and none said it was stored.
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_GT(replies["@1 1"], 100u);
    std::vector<uint8_t> expected(kPiece, 0xFF);
    std::copy_n(image.begin(), 100000, expected.begin());
    EXPECT_TRUE(SameImage(ReadFlash(Tool(), 0, kPiece), expected));
    ASSERT_TRUE(WriteFlash(Tool(), 0, image));
    EXPECT_TRUE(SameImage(ReadFlash(Tool(), 0, kPiece), image));
}

TEST_F(SimSession, CellBadOnceIsRightWhenItsPieceIsWrittenAgainAndABadCellIsNot) {
    Start({"--bad-cell-once", "40010", "--bad-cell", "10"});
    const std::vector<uint8_t> image = Pattern(2 * kPiece, 61);
    ASSERT_TRUE(WriteFlash(Tool(), 0, image));
    std::vector<uint8_t> stored = image;
    stored[0x10] = static_cast<uint8_t>(~stored[0x10]);
    stored[0x40010] = static_cast<uint8_t>(~stored[0x40010]);
    EXPECT_TRUE(SameImage(ReadFlash(Tool(), 0, image.size()), stored));
    ASSERT_TRUE(WriteFlash(Tool(), 0, image));
    stored[0x40010] = image[0x40010];
    EXPECT_TRUE(SameImage(ReadFlash(Tool(), 0, image.size()), stored));
}

}  // namespace

// ---------------------------------------------------------------- units swapped on the line

// SIGUSR1 takes the unit away, SIGUSR2 puts a new one in; the unit says each
// on standard error once it has happened, so a test can go on from there.
class SwappedUnits : public SimSession {
protected:
    ::testing::AssertionResult TakeAway(unsigned unit) { return Said(Sim().TakeUnitAway(unit)); }
    ::testing::AssertionResult PutIn(unsigned unit) { return Said(Sim().PutUnitIn(unit)); }
    // Nothing at all comes back to IA1; a present unit answers within
    // milliseconds, so a short limit does.
    ::testing::AssertionResult Silent() {
        const std::string reply = Tool().Command("?1 IA1", 300);
        if (reply != kTimeOut || Tool().Link().UnreadBytes() != 0) {
            return ::testing::AssertionFailure() << "the unit answered " << reply;
        }
        return ::testing::AssertionSuccess();
    }
    bool FlashErased() {
        const std::vector<uint8_t> flash = ReadFile(m_flash);
        return flash.size() == 16u * 1024u * 1024u &&
               std::all_of(flash.begin(), flash.end(), [](uint8_t b) { return b == 0xFF; });
    }

private:
    ::testing::AssertionResult Said(bool said) {
        if (said) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the swap was not said; the unit said: " << Sim().ErrorOutput();
    }
};

TEST_F(SwappedUnits, AUnitTakenAwayIsSilentAndTheNextComesWithItsFlashErasedAndItsSettingsAsAtStart) {
    Start({"--id", "1"});
    EXPECT_EQ(Tool().Command("!1 IL0 1"), "@1 0");
    ASSERT_TRUE(WriteFlash(Tool(), 0x1000, Pattern(1000, 71)));
    EXPECT_EQ(Tool().Command("!1 I1D 5"), "@1 0");

    ASSERT_TRUE(TakeAway(1));
    EXPECT_TRUE(Silent());
    Tool().Send("?5 IA1\rN\r");  // neither its new ID nor the check without one
    EXPECT_EQ(Tool().ReadLine(300), kTimeOut);
    Sim().Signal(SIGUSR1);  // while away: nothing happens

    ASSERT_TRUE(PutIn(2));
    const std::string said = Sim().ErrorOutput();
    EXPECT_EQ(said.find("unit 1 away"), said.rfind("unit 1 away")) << said;
    EXPECT_EQ(Tool().Command("?1 IA1"), "@1 0 TR-MX8QN-L");  // the ID as at start
    EXPECT_EQ(Tool().Command("?1 IL0"), "@1 0 0");
    EXPECT_TRUE(FlashErased());
    EXPECT_EQ(ReadFlash(Tool(), 0x1000, 16), std::vector<uint8_t>(16, 0xFF));
}

TEST_F(SwappedUnits, AWriteCutByTakingTheUnitAwayIsNeverAcknowledgedAndTheNextUnitStartsErased) {
    Start({});
    const std::vector<uint8_t> image = Pattern(kPiece, 73);
    EXPECT_EQ(Tool().Command("!1 IFL 000000 262144"), "@1 0");
    Tool().Send(Part(image, 0, 100000));
    // The unit is in the middle of the piece: its first bytes have landed.
    ASSERT_TRUE(Eventually([&] { return ReadFile(m_flash, 99990, 10) == Part(image, 99990, 10); }));
    ASSERT_TRUE(TakeAway(1));
    Tool().Send(Part(image, 100000, kPiece - 100000));
    EXPECT_EQ(Tool().ReadLine(300), kTimeOut);
    EXPECT_EQ(Tool().Link().UnreadBytes(), 0u);

    ASSERT_TRUE(PutIn(2));
    // The new unit reads command lines, not the rest of a piece.
    EXPECT_EQ(Tool().Command("?1 IA1"), "@1 0 TR-MX8QN-L");
    EXPECT_TRUE(FlashErased());
}

TEST_F(SwappedUnits, ANewUnitInPlaceOfOneThatIsThereAbandonsItsTransfer) {
    Start({});
    const std::vector<uint8_t> half = Pattern(500, 75);
    EXPECT_EQ(Tool().Command("!1 IFL 000000 1000"), "@1 0");
    Tool().Send(half);
    ASSERT_TRUE(Eventually([&] { return ReadFile(m_flash, 0, 500) == half; }));
    ASSERT_TRUE(PutIn(2));
    EXPECT_NE(Sim().ErrorOutput().find("unit 1 away"), std::string::npos);
    // Had unit 2 gone on with the piece, this line would be its last 500 bytes.
    EXPECT_EQ(Tool().Command("?1 IA1"), "@1 0 TR-MX8QN-L");
    EXPECT_TRUE(FlashErased());
}

TEST_F(SwappedUnits, AUnitBehindSer2netIsSwappedOverTheSameConnection) {
    m_sim = std::make_unique<SimProcess>(std::vector<std::string>{"--flash", m_flash});
    ASSERT_FALSE(Sim().Path().empty()) << Sim().ErrorOutput();
    Ser2netProcess server(Sim().Path());
    ASSERT_NE(server.Port(), 0) << "ser2net did not listen";
    m_tool = std::make_unique<ToolSide>(server.Url());
    ASSERT_TRUE(Tool().Open()) << Tool().Port().ErrorText();
    EXPECT_EQ(Tool().Command("?1 IA1"), "@1 0 TR-MX8QN-L");
    ASSERT_TRUE(TakeAway(1));
    EXPECT_TRUE(Silent());
    ASSERT_TRUE(PutIn(2));
    EXPECT_EQ(Tool().Command("?1 IA1"), "@1 0 TR-MX8QN-L");
    EXPECT_FALSE(Tool().Port().LineGone());
    m_tool.reset();  // before its server goes
}

TEST_F(SwappedUnits, StartingAbsentNothingAnswersUntilTheFirstUnitIsPutIn) {
    Start({"--absent"});
    EXPECT_TRUE(Silent());
    ASSERT_TRUE(PutIn(1));
    EXPECT_EQ(Tool().Command("?1 IA1"), "@1 0 TR-MX8QN-L");
}

TEST_F(SwappedUnits, EachUnitCountsItsOwnCommandLinesForAFaultOnTheNth) {
    Start({"--no-reply", "--fault-on", "1"});
    for (unsigned unit = 1; unit <= 2; ++unit) {
        if (unit > 1) {
            ASSERT_TRUE(PutIn(unit));
        }
        EXPECT_EQ(Tool().Command("?1 IA1", 300), kTimeOut) << "unit " << unit;
        EXPECT_EQ(Tool().Command("?1 IA1"), "@1 0 TR-MX8QN-L") << "unit " << unit;
    }
}

// What became of a piece written twice on one unit: the reply to each
// payload, and whether the flash then held the piece.
std::string TwoWrites(ToolSide& tool) {
    const std::vector<uint8_t> piece = Pattern(1000, 77);
    std::vector<std::string> outcomes;
    for (int write = 0; write < 2; ++write) {
        if (tool.Command("!1 IFL 000000 1000") != "@1 0") return "no go-ahead";
        tool.Send(piece);
        const std::string reply = tool.ReadLine();
        outcomes.push_back(reply + (ReadFlash(tool, 0, piece.size()) == piece ? " kept" : " lost"));
    }
    return outcomes[0] + ", " + outcomes[1];
}

struct UnitFaultCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> perUnit;  // TwoWrites of units 1, 2, 3
};

void PrintTo(const UnitFaultCase& c, std::ostream* out) { *out << c.name; }

class FaultsPerUnit : public SwappedUnits, public ::testing::WithParamInterface<UnitFaultCase> {};

TEST_P(FaultsPerUnit, HitTheUnitsTheyAreGivenTo) {
    const UnitFaultCase& c = GetParam();
    Start(c.args);
    const bool absent = std::find(c.args.begin(), c.args.end(), "--absent") != c.args.end();
    for (unsigned unit = 1; unit <= c.perUnit.size(); ++unit) {
        if (unit > 1 || absent) {
            ASSERT_TRUE(PutIn(unit));
        }
        EXPECT_EQ(TwoWrites(Tool()), c.perUnit[unit - 1]) << "unit " << unit;
    }
}

const std::string kFine = "@1 0 kept, @1 0 kept";
const std::string kRefused = "@1 1 lost, @1 1 lost";
const std::string kBadCell = "@1 0 lost, @1 0 lost";
const std::string kBadOnce = "@1 0 lost, @1 0 kept";

INSTANTIATE_TEST_SUITE_P(
    SwappedUnits, FaultsPerUnit,
    ::testing::Values(
        UnitFaultCase{"RefusedOnEveryUnit", {"--refuse-payload"}, {kRefused, kRefused, kRefused}},
        UnitFaultCase{"RefusedOnTheSecond", {"--refuse-payload", "--fault-unit", "2"}, {kFine, kRefused, kFine}},
        UnitFaultCase{"RefusedOnTheFirstAfterAnAbsentStart",
                      {"--absent", "--refuse-payload", "--fault-unit", "1"},
                      {kRefused, kFine, kFine}},
        UnitFaultCase{"BadCellOnTheThird", {"--bad-cell", "10", "--fault-unit", "3"}, {kFine, kFine, kBadCell}},
        UnitFaultCase{"CellBadOnceOnEveryUnit", {"--bad-cell-once", "10"}, {kBadOnce, kBadOnce, kBadOnce}},
        UnitFaultCase{"CellBadOnceOnTheSecond", {"--bad-cell-once", "10", "--fault-unit", "2"},
                      {kFine, kBadOnce, kFine}}),
    [](const ::testing::TestParamInfo<UnitFaultCase>& param) { return std::string(param.param.name); });
