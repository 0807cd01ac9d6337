// The flash write in the window, end to end as an operator does it: the
// program on a private X server, COM1 mapped to the simulated unit, the ID,
// the file name and the address typed with xdotool, Execute clicked, the
// unit's flash file read back afterwards. Screenshots go to the build folder
// (screenshots/Suite.Test/) for a person to look at.
//
// The flash page's controls are placed in its own font's dialog units; the
// test measures that font here with the window's own conversion (wxWidgets
// on the same X server), as the page is not a window of its own size.
#include <gtest/gtest.h>

#include <wx/app.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include "res/templates.h"
#include "template_geometry.h"
#include "unit_and_tool.h"
#include "window_ping.h"

namespace {

using namespace guitest;

constexpr int kIdList = 1000;
constexpr int kFlashTemplate = 149;
constexpr int kWriteAddress = 1049;
constexpr int kWriteFileName = 1025;
constexpr int kWriteFileBrowse = 1026;
constexpr int kSetReqList = 1006;
constexpr int kReadSize = 1050;
constexpr int kReadFileName = 1027;

constexpr size_t kPiece = 262144;
constexpr size_t kFlashSize = 16 * 1024 * 1024;


std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An image that no other content of the flash looks like: no byte FF (the
// erased flash), no repeating pattern.
std::vector<uint8_t> MakeImage(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> image(size);
    for (uint8_t& byte : image) byte = static_cast<uint8_t>(random() % 0xFF);
    return image;
}

class FlashWriteTest : public UnitAndToolTest {
protected:
    void StartUnitAndTool(std::vector<std::string> unitOptions, std::vector<std::string> toolOptions = {}) {
        ASSERT_NO_FATAL_FAILURE(UnitAndToolTest::StartUnitAndTool(std::move(unitOptions), std::move(toolOptions)));
        m_page = std::make_unique<WindowUnits>(PageUnits(kFlashTemplate));
    }

    std::string WriteImage(const std::string& name, const std::vector<uint8_t>& image) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                    static_cast<std::streamsize>(image.size()));
        m_files.push_back(path);
        return path;
    }

    void ClickPage(int control) {
        const res::Rect& rect = ControlRect(kFlashTemplate, control);
        m_desk.Click(m_page->CentreX(rect), m_page->CentreY(rect));
    }
    // Clicks into an edit of the flash page and types, as an operator does.
    void TypeInto(int edit, const std::string& text) {
        ClickPage(edit);
        m_desk.Type(text);
    }

    // A progress line ("Transfer [k/N]") is longer than eight average
    // characters; a reply of the unit ("@1 0") is shorter.
    bool IsProgressLine(const TextLine& line) const { return line.Width() > 8 * m_main->BaseX(); }
    // The log pane's lines as its screen shows them: "P" for a progress line,
    // "r" for a reply, top to bottom (the topmost may be cut by scrolling).
    std::string LogShape(const std::string& png) const {
        std::string shape;
        for (const TextLine& line : m_desk.TextLines(png, m_log)) shape += IsProgressLine(line) ? 'P' : 'r';
        return shape;
    }
    // Screenshots until the log pane's shape satisfies `wanted`, at most `limit`.
    template <class Wanted>
    ::testing::AssertionResult LogUntil(const std::string& wait, Wanted wanted, const std::string& png,
                                        std::chrono::milliseconds limit) {
        return Await(
            wait, limit,
            [&](std::string& seen) {
                if (!m_desk.Screenshot(png)) return false;
                const std::string shape = LogShape(png);
                seen = "the log pane's lines \"" + shape + "\" in " + png;
                return wanted(shape);
            },
            100ms);
    }

    // Whether the flash holds `image` at `address`, and its bytes just before
    // and after are still erased.
    ::testing::AssertionResult FlashHolds(uint32_t address, const std::vector<uint8_t>& image) {
        const std::vector<uint8_t> flash = ReadFile(m_flash);
        if (flash.size() != kFlashSize) return ::testing::AssertionFailure() << "flash file of " << flash.size();
        const auto start = flash.begin() + address;
        const auto mismatch = std::mismatch(image.begin(), image.end(), start);
        if (mismatch.first != image.end()) {
            return ::testing::AssertionFailure()
                   << "image byte " << (mismatch.first - image.begin()) << " differs in the flash";
        }
        if (address > 0 && flash[address - 1] != 0xFF) return ::testing::AssertionFailure() << "byte before written";
        if (flash[address + image.size()] != 0xFF) return ::testing::AssertionFailure() << "byte after written";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<WindowUnits> m_page;
};

TEST_F(FlashWriteTest, AnOperatorWritesAnImageAtAnAddressAndTheLogShowsEachPiece) {
    const std::vector<uint8_t> image = MakeImage(300000, 1);  // two pieces
    const std::string path = WriteImage("image.bin", image);
    ASSERT_NO_FATAL_FAILURE(StartUnitAndTool({"--id", "3"}));

    // ID: two steps of the wheel down from "1" over the list, to "3", the unit's.
    const res::Rect idField = ListField(kMainTemplate, kIdList);
    m_desk.MoveTo(m_main->CentreX(idField), m_main->CentreY(idField));
    for (int i = 0; i < 2; ++i) m_desk.Click(m_main->CentreX(idField), m_main->CentreY(idField), 5);

    TypeInto(kWriteFileName, path);

    // "Ref" opens the open picker: a window without a title. Escape cancels
    // it and leaves the typed name as it is (the write below reads it).
    const std::vector<std::string> before = m_desk.VisibleWindows();
    ClickPage(kWriteFileBrowse);
    const std::optional<std::string> picker = DrawnNewWindow(before, Shot("flash_open_picker.png"));
    ASSERT_TRUE(picker.has_value()) << "Ref opened no picker, or it shows nothing: the windows "
                                    << m_desk.DescribeVisibleWindows() << ", screenshots: " << ShotFolder();
    EXPECT_EQ(m_desk.WindowName(*picker), std::optional<std::string>("")) << "the picker has a title";
    const Geometry pickerGeometry = m_desk.WindowGeometry(*picker).value_or(Geometry{});
    m_desk.MoveTo(pickerGeometry.x + pickerGeometry.width / 2, pickerGeometry.y + pickerGeometry.height / 2);
    m_desk.Key("Escape");
    ASSERT_TRUE(Await(
        "the picker to close", 10s,
        [&](std::string& seen) {
            seen = "the windows " + m_desk.DescribeVisibleWindows();
            return m_desk.VisibleWindows() == before;
        },
        100ms));

    TypeInto(kWriteAddress, "20000");
    ASSERT_TRUE(m_desk.Screenshot(Shot("flash_ready.png")));
    ClickMain(kExecute);

    ASSERT_TRUE(UnitLogReaches("(payload complete)", 2, 20s)) << "the unit got no whole image";
    // Each piece: its progress line, the go-ahead reply, the reply after its payload.
    EXPECT_TRUE(LogUntil("the log of both pieces", [](const std::string& shape) { return shape == "PrrPrr"; },
                         Shot("flash_written.png"), 10s));
    const std::string unit = UnitLog();
    EXPECT_EQ(Count(unit, "IFL"), 2) << unit;
    EXPECT_EQ(Count(unit, "<- !3 IFL 020000 262144\n"), 1) << unit;
    EXPECT_EQ(Count(unit, "<- !3 IFL 060000 37856\n"), 1) << unit;
    EXPECT_TRUE(FlashHolds(0x20000, image));

    // The log pane is drawn while the transfer still lets the window process
    // its messages; Escape in that moment would be refused.
    EXPECT_TRUE(AwaitTransferEnd());
    CloseAndExpectExit();
}

// The unit delays its replies to the last piece (2 s each), so the window
// can be looked at and handled while the transfer is in the middle of a step.
TEST_F(FlashWriteTest, DuringATransferTheLogFollowsAndExecuteClosingAndOtherWindowsAreRefused) {
    const std::vector<uint8_t> image = MakeImage(5 * kPiece + 1000, 2);  // six pieces: more lines than the pane shows
    const std::string path = WriteImage("six_pieces.bin", image);
    ASSERT_NO_FATAL_FAILURE(StartUnitAndTool({"--late-reply", "2000", "--fault-on", "6", "--baud", "8000000"}));
    TypeInto(kWriteFileName, path);
    const std::vector<std::string> windows = m_desk.VisibleWindows();
    ClickMain(kExecute);

    // The last piece's command line is out; its go-ahead comes 2 s late. The
    // window processed its messages after sending the line: the log shows
    // "Transfer [6/6]" as its newest line, scrolled into view.
    ASSERT_TRUE(UnitLogReaches("<- !1 IFL 140000 1000\n", 1, 20s));
    EXPECT_TRUE(LogUntil(
        "\"Transfer [6/6]\" as the log's newest line",
        [](const std::string& shape) { return shape.size() > 2 && shape.compare(shape.size() - 2, 2, "rP") == 0; },
        Shot("flash_during_last_piece.png"), 1500ms));

    // Meanwhile the operator clicks Execute again, presses Escape, clicks
    // "Ref" and opens the context menu. All of it reaches the window when it
    // next processes its messages, inside the running Execute, and is refused:
    // a picker or a menu would hold the transfer at that step.
    ClickMain(kExecute);
    m_desk.Key("Escape");
    ClickPage(kWriteFileBrowse);
    const int bareX = m_main->CentreX(res::Rect{150, 276, 0, 14});
    const int bareY = m_main->CentreY(res::Rect{150, 276, 0, 14});
    m_desk.Click(bareX, bareY, 3);

    ASSERT_TRUE(UnitLogReaches("(payload complete)", 6, 20s)) << "the transfer did not end";
    EXPECT_TRUE(LogUntil(
        "the last piece's replies in the log",
        [](const std::string& shape) { return shape.size() > 3 && shape.compare(shape.size() - 3, 3, "Prr") == 0; },
        Shot("flash_after_refusals.png"), 10s));
    // A second transfer would send its first line at once.
    EXPECT_FALSE(UnitLogReaches("IFL", 7, 500ms)) << "a second Execute ran";
    EXPECT_EQ(Count(UnitLog(), "IFL"), 6) << UnitLog();
    EXPECT_EQ(m_desk.VisibleWindows(), windows) << "a window opened or closed during the transfer";
    EXPECT_TRUE(m_tool->Running());
    EXPECT_TRUE(FlashHolds(0, image));

    // With the command returned, the window closes again.
    EXPECT_TRUE(AwaitTransferEnd());
    CloseAndExpectExit();
}

// The percent at the start of the progress the main window's title carries
// ("TR-MX8QN-L ComTool - 37% - ..."); nothing while it shows none.
std::optional<int> TitlePercent(const std::optional<std::string>& title) {
    const std::string prefix = std::string(kMainWindow) + " - ";
    if (!title || title->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return std::atoi(title->c_str() + prefix.size());
}

// At a line rate the operator can watch, the window goes on drawing and
// shows how far the write is; what it refuses during a command it still
// refuses, and the unit gets the bytes it always got.
TEST_F(FlashWriteTest, AtALineRateTheTitleShowsTheProgressAndTheWindowStaysResponsive) {
    const std::vector<uint8_t> image = MakeImage(40000, 3);  // one piece, about 7 s at 57600 bit/s
    const std::string path = WriteImage("paced.bin", image);
    ASSERT_NO_FATAL_FAILURE(StartUnitAndTool({"--baud", "57600"}));
    TypeInto(kWriteFileName, path);
    ClickMain(kExecute);
    ASSERT_TRUE(UnitLogReaches("<- !1 IFL 000000 40000\n", 1, 20s));

    std::optional<int> first;
    ASSERT_TRUE(Await("progress in the title", 5s, [&](std::string& seen) {
        seen = "the title \"" + Title() + "\"";
        return (first = TitlePercent(m_desk.WindowName(m_mainId))).has_value();
    }));
    // The title moves while the payload is on the wire.
    EXPECT_TRUE(Await(
        "the title's progress to move on from " + std::to_string(*first) + "%", 5s,
        [&](std::string& seen) {
            seen = "the title \"" + Title() + "\"";
            const std::optional<int> later = TitlePercent(m_desk.WindowName(m_mainId));
            return later && *later > *first;
        },
        200ms));
    // It answers the desktop's ping while the payload is on the wire, time
    // after time: a window that does not is greyed out as not responding.
    // (How quickly it answers, bench_window_line_rate measures.)
    WindowPinger pinger(TestServer().Display());
    ASSERT_TRUE(pinger.Usable());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(pinger.Ping(m_mainId, 2s).has_value()) << "no answer to ping " << i;
    EXPECT_EQ(Count(UnitLog(), "(payload complete)"), 0) << "the answers came only after the piece";
    // The window draws meanwhile: a screenshot of its log pane shows the
    // progress line the page wrote before the payload went out.
    EXPECT_TRUE(LogUntil("the progress line in the log", [](const std::string& shape) {
        return !shape.empty() && shape[0] == 'P';
    }, Shot("flash_paced.png"), 2s));
    ClickMain(kExecute);  // refused: one command at a time

    ASSERT_TRUE(UnitLogReaches("(payload complete)", 1, 30s));
    // The title is its own again once the transfer has ended.
    EXPECT_TRUE(Await("the title without progress", 10s, [&](std::string& seen) {
        seen = "the title \"" + Title() + "\"";
        return Title() == kMainWindow;
    }));
    EXPECT_FALSE(UnitLogReaches("IFL", 2, 500ms)) << "a second Execute ran";
    EXPECT_TRUE(FlashHolds(0, image));
    CloseAndExpectExit();
}

// SIGTERM in the middle of a read-back: the program ends at once with
// 128 + 15, the port is free again, and the file holds the whole pieces.
TEST_F(FlashWriteTest, SigtermDuringAReadBackEndsTheProgramAndKeepsTheWholePieces) {
    ASSERT_NO_FATAL_FAILURE(StartUnitAndTool({"--baud", "1000000"}, {"--all-commands"}));
    const std::string file = m_dir + "/readback.bin";
    m_files.push_back(file);
    // Req: one step of the wheel down over the Set/Req list.
    const res::Rect mode = ListField(kMainTemplate, kSetReqList);
    m_desk.MoveTo(m_main->CentreX(mode), m_main->CentreY(mode));
    m_desk.Click(m_main->CentreX(mode), m_main->CentreY(mode), 5);
    TypeInto(kReadSize, std::to_string(3 * kPiece));
    TypeInto(kReadFileName, file);
    ClickMain(kExecute);

    // The second piece is on its way (about 2.6 s a piece at this rate).
    ASSERT_TRUE(UnitLogReaches("<- ?1 IFL 040000 262144\n", 1, 20s));
    ::kill(m_tool->Pid(), SIGTERM);
    EXPECT_TRUE(AwaitExit(*m_tool, "SIGTERM", 3s, 128 + SIGTERM));

    const int fd = ::open(m_link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the port is still held";
    ::close(fd);
    const std::vector<uint8_t> got = ReadFile(file);
    EXPECT_EQ(got.size(), kPiece) << "the file is not the first piece alone";
    const std::vector<uint8_t> flash = ReadFile(m_flash);
    ASSERT_GE(flash.size(), kPiece);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), flash.begin())) << "the piece differs from the flash";
}

}  // namespace
