// The console program on a real terminal (tmux's), its screen read back as
// the operator sees it: what is redrawn in place stays one row each.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>

#include "cli_program.h"
#include "support/byte_pattern.h"
#include "support/tmux_screen.h"

namespace {

// The rows of `screen` that start with `start`.
size_t RowsStarting(const std::vector<std::string>& rows, const std::string& start) {
    return static_cast<size_t>(
        std::count_if(rows.begin(), rows.end(), [&start](const std::string& row) { return row.rfind(start, 0) == 0; }));
}

std::vector<std::string> Rows(const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream lines(screen);
    for (std::string row; std::getline(lines, row);) rows.push_back(row);
    return rows;
}

// Two units written at once on a terminal narrower than their progress
// lines: while they run, one row per port, redrawn in place and cut to the
// width (a row that wrapped would leave copies behind at the next redraw);
// at the end the block as it ended, then the table.
TEST_F(CliProgram, SeveralUnitsProgressOnANarrowTerminal) {
    const std::string image = File("image.bin", Pattern(60000, 11));
    std::vector<std::unique_ptr<SimProcess>> units;
    std::vector<std::string> command = {TRMX_CLI_PATH, "flash-write", image};
    for (int i = 0; i < 2; ++i) {
        // Paced, so that the write lasts a few of the block's redraws.
        units.push_back(std::make_unique<SimProcess>(
            std::vector<std::string>{"--flash", dir + "/flash" + std::to_string(i) + ".bin", "--baud", "230400"}));
        ASSERT_FALSE(units.back()->Path().empty()) << units.back()->ErrorOutput();
        command.insert(command.end(), {"--port", units.back()->Path()});
    }
    constexpr int kColumns = 60;
    TmuxScreen terminal(command, kColumns, 30);
    ASSERT_TRUE(terminal.Started()) << terminal.Error();

    std::string screen;
    const auto bothWriting = [&units](const std::string& text) {
        return std::all_of(units.begin(), units.end(), [&text](const auto& unit) {
            return text.find(unit->Path() + "  write ") != std::string::npos;
        });
    };
    ASSERT_TRUE(terminal.WaitFor(bothWriting, std::chrono::seconds(20), &screen)) << screen;
    for (const auto& unit : units) EXPECT_EQ(RowsStarting(Rows(screen), unit->Path() + "  write "), 1u) << screen;

    EXPECT_EQ(terminal.WaitExit(), 0) << terminal.Screen();
    const std::vector<std::string> rows = terminal.Rows();
    for (const auto& unit : units) {
        EXPECT_EQ(RowsStarting(rows, unit->Path() + "  write 100% - 58.6 of 58.6 KiB"), 1u) << terminal.Screen();
        EXPECT_EQ(RowsStarting(rows, unit->Path() + "  write "), 1u) << terminal.Screen();
    }
    const auto table = std::find_if(rows.begin(), rows.end(), [](const std::string& row) { return row.rfind("port ", 0) == 0; });
    ASSERT_NE(table, rows.end()) << terminal.Screen();
    ASSERT_GE(rows.end() - table, 3);
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_TRUE(std::regex_match(table[static_cast<long>(i) + 1], std::regex(units[i]->Path() + " +ok +60000 .*")))
            << terminal.Screen();
    }
    for (const std::string& row : rows) EXPECT_LT(row.size(), static_cast<size_t>(kColumns)) << row;
}

// Ctrl+C typed on the terminal while a unit is written: the write stops
// as the signal stops it, with the command that goes on; status 130.
TEST_F(CliProgram, CtrlCOnTheTerminalStopsTheWrite) {
    Start({"--baud", "19200"});
    const std::string image = File("image.bin", Pattern(60000, 12));
    TmuxScreen terminal({TRMX_CLI_PATH, "--port", sim->Path(), "flash-write", image}, 80, 30);
    ASSERT_TRUE(terminal.Started()) << terminal.Error();
    ASSERT_TRUE(terminal.WaitForText("write ")) << terminal.Screen();
    terminal.SendKeys("C-c");
    EXPECT_EQ(terminal.WaitExit(), 130) << terminal.Screen();
    const std::string screen = terminal.Screen();
    EXPECT_NE(screen.find("stopped by SIGINT"), std::string::npos) << screen;
    EXPECT_NE(screen.find("--from-piece 1"), std::string::npos) << screen;
}

// A station on a terminal: the board, a row per slot redrawn in place and
// the total line, no event lines; Ctrl+C leaves the board where it is, the
// station's last word above it and the table below.
TEST_F(CliProgram, StationBoardOnATerminal) {
    const std::string image = File("image.bin", Pattern(60000, 13));
    std::vector<std::unique_ptr<SimProcess>> units;
    std::vector<std::string> command = {TRMX_CLI_PATH};
    for (int i = 0; i < 2; ++i) {
        units.push_back(std::make_unique<SimProcess>(
            std::vector<std::string>{"--flash", dir + "/flash" + std::to_string(i) + ".bin", "--baud", "230400"}));
        ASSERT_FALSE(units.back()->Path().empty()) << units.back()->ErrorOutput();
        command.insert(command.end(), {"--port", units.back()->Path()});
    }
    command.insert(command.end(), {"station", "flash-write", image});
    TmuxScreen terminal(command, 100, 30);
    ASSERT_TRUE(terminal.Started()) << terminal.Error();

    std::string screen;
    const auto slotsSay = [&units](const std::string& what) {
        return [&units, what](const std::string& text) {
            return std::all_of(units.begin(), units.end(), [&text, &what](const auto& unit) {
                return std::regex_search(text, std::regex("(^|\n)" + unit->Path() + " +unit 1 +" + what));
            });
        };
    };
    ASSERT_TRUE(terminal.WaitFor(slotsSay("working [0-9]+% "), std::chrono::seconds(20), &screen)) << screen;
    ASSERT_TRUE(terminal.WaitFor(slotsSay("PASS - remove the unit +passed 1 +failed 0\n"), std::chrono::seconds(20), &screen))
        << screen;
    EXPECT_TRUE(terminal.WaitForText("units 2  passed 2  failed 0  yield 100.0%  mean ")) << terminal.Screen();
    terminal.SendKeys("C-c");
    EXPECT_EQ(terminal.WaitExit(), 130) << terminal.Screen();

    const std::vector<std::string> rows = terminal.Rows();
    const auto row = [&rows](const std::string& start) {
        return std::find_if(rows.begin(), rows.end(), [&start](const std::string& r) { return r.rfind(start, 0) == 0; });
    };
    const auto said = row("tr-mx8qn-l_cli: station stopped by SIGINT; ports released");
    const auto total = row("units 2  passed 2");
    const auto table = row("slot ");
    ASSERT_NE(said, rows.end()) << terminal.Screen();
    ASSERT_NE(total, rows.end()) << terminal.Screen();
    ASSERT_NE(table, rows.end()) << terminal.Screen();
    EXPECT_LT(said, total);
    EXPECT_EQ(table - total, 1);
    for (const auto& unit : units) {
        EXPECT_EQ(RowsStarting(rows, unit->Path() + "  unit 1  "), 1u) << terminal.Screen();
        EXPECT_NE(std::find_if(table, rows.end(), [&unit](const std::string& r) {
                      return std::regex_match(r, std::regex(unit->Path() + " +1 +1 +0 +100\\.0% +.* PASS"));
                  }), rows.end()) << terminal.Screen();
    }
    EXPECT_EQ(terminal.Screen().find(" arrived"), std::string::npos) << terminal.Screen();
}

// A barcode scanner types its line on the terminal that shows the board:
// the line is not echoed into the board; the station says it, and the unit
// that waited for it starts.
TEST_F(CliProgram, ASerialTypedOnTheBoardsTerminalIsSaidNotEchoed) {
    Start();
    const std::string image = File("image.bin", Pattern(3000, 14));
    TmuxScreen terminal({TRMX_CLI_PATH, "--port", sim->Path(), "station", "--require-serial", "flash-write", image}, 100, 20);
    ASSERT_TRUE(terminal.Started()) << terminal.Error();
    ASSERT_TRUE(terminal.WaitForText("scan the serial")) << terminal.Screen();
    terminal.SendKeys("SN-77");
    terminal.SendKeys("Enter");
    ASSERT_TRUE(terminal.WaitForText("PASS - remove the unit")) << terminal.Screen();
    terminal.SendKeys("C-c");
    EXPECT_EQ(terminal.WaitExit(), 130) << terminal.Screen();
    const std::vector<std::string> rows = terminal.Rows();
    EXPECT_EQ(RowsStarting(rows, sim->Path() + ": serial SN-77 scanned"), 1u) << terminal.Screen();
    EXPECT_EQ(RowsStarting(rows, "SN-77"), 0u) << terminal.Screen();
    EXPECT_EQ(RowsStarting(rows, sim->Path() + "  unit 1 (serial SN-77)  PASS"), 1u) << terminal.Screen();
    // The board was redrawn in its place: no copy of it left above.
    EXPECT_EQ(RowsStarting(rows, sim->Path() + "  unit 1"), 1u) << terminal.Screen();
    EXPECT_EQ(RowsStarting(rows, "units 1"), 1u) << terminal.Screen();
}

}  // namespace
