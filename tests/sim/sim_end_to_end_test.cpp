// The simulated unit as a program, driven over a real pty through the tool's
// own link layer (SerialPort and the link operations of the application).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/tr-mx8qn-l_tool.h"
#include "link/serial_port.h"
#include "sim_process.h"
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
        ConfigureForLink(m_port, path, m_app);
        m_app.m_port = &m_port;
        m_open = m_port.Open() == 1;
    }
    ~ToolSide() { Close(); }
    void Close() {
        if (m_open) m_port.Close();
        m_open = false;
    }
    bool Open() const { return m_open; }
    Ctrmx8qnl_toolApp& App() { return m_app; }
    SerialPort& Port() { return m_port; }

    void Send(const std::string& text) { m_app.SendData(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size())); }
    void Send(const std::vector<uint8_t>& bytes) { m_app.SendData(bytes.data(), static_cast<uint32_t>(bytes.size())); }
    std::string ReadLine(uint32_t limitMs = 3000) {
        uint8_t buffer[101] = {};
        if (m_app.ReadLine(buffer, limitMs) != 0) return kTimeOut;
        return reinterpret_cast<const char*>(buffer);
    }
    std::optional<std::vector<uint8_t>> ReadBytes(size_t count, uint32_t limitMs = 5000) {
        std::vector<uint8_t> bytes(count);
        if (m_app.ReadBytes(bytes.data(), static_cast<uint32_t>(count), limitMs) != 0) return std::nullopt;
        return bytes;
    }
    // The ordinary command cycle: clear, send the line with CR, read the reply.
    std::string Command(const std::string& line, uint32_t limitMs = 3000) {
        m_app.ClearReceiveRing();
        Send(line + "\r");
        return ReadLine(limitMs);
    }

private:
    Ctrmx8qnl_toolApp m_app;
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
bool WriteFlash(ToolSide& tool, uint32_t address, const std::vector<uint8_t>& image) {
    for (size_t offset = 0; offset < image.size(); offset += kPiece) {
        const size_t piece = std::min<size_t>(kPiece, image.size() - offset);
        char line[64];
        std::snprintf(line, sizeof line, "!1 IFL %06X %zu", static_cast<unsigned>(address + offset), piece);
        if (tool.Command(line) != "@1 0") return false;
        tool.Send(std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(offset),
                                       image.begin() + static_cast<std::ptrdiff_t>(offset + piece)));
        if (tool.ReadLine(10000) != "@1 0") return false;
    }
    return true;
}

// Reads flash in requests small enough for the tool's 1024-byte receive ring
// to hold a whole reply, so that the sim may send at full speed.
std::optional<std::vector<uint8_t>> ReadFlash(ToolSide& tool, uint32_t address, size_t size, size_t request = 1000) {
    std::vector<uint8_t> image;
    for (size_t offset = 0; offset < size; offset += request) {
        const size_t piece = std::min<size_t>(request, size - offset);
        char line[64];
        std::snprintf(line, sizeof line, "?1 IFL %06X %zu", static_cast<unsigned>(address + offset), piece);
        if (tool.Command(line) != "@1 0") return std::nullopt;
        auto bytes = tool.ReadBytes(piece, 10000);
        if (!bytes) return std::nullopt;
        image.insert(image.end(), bytes->begin(), bytes->end());
    }
    return image;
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
    back = ReadFlash(Tool(), 0x001000, image.size(), 1018);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == image) << "read-back after a restart differs";
}

}  // namespace
