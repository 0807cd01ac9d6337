// What the operator of a station reads: the board on a terminal (through a
// small model of one, so that the redraws are checked by what they leave on
// the screen), the event lines, the table at the end.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "cli/presenters/station_screen.h"
#include "support/manual_clock.h"

namespace {

// The rows a terminal shows after the bytes written to it: the controls the
// board uses (cursor up, carriage return, erase to the end of the line and
// of the screen), "\n" as the terminal's line discipline hands it on (to
// the start of the next row), and a line longer than the width wrapping
// onto the next row, as a terminal does.
class TerminalModel {
public:
    // `columns` is the width at which Put wraps, so it has to match the width the screen under
    // test is told.
    explicit TerminalModel(size_t columns) : m_columns(columns) {}

    // The cursor and the rows last from call to call, so output may arrive in several pieces. A
    // control sequence has to be whole within one call, as no half-read sequence is remembered.
    void Write(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                size_t end = i + 2;
                while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) ++end;
                // A control without a number counts as 1: "\033[A" goes up one row, "\033[12A"
                // twelve. K and J ignore the count.
                const size_t count = end > i + 2 ? std::stoul(bytes.substr(i + 2, end - i - 2)) : 1;
                // at() throws on a sequence cut off before its letter, so the test fails instead
                // of reading past the end.
                Control(bytes.at(end), count);
                // Leaves i on the control's letter; the loop's own ++i then steps past it.
                i = end;
            } else if (c == '\r') {
                m_column = 0;
            } else if (c == '\n') {
                // Only the cursor moves here. Row() creates the row once something touches it, so
                // a final line end adds none.
                ++m_row;
                m_column = 0;
            } else {
                // One byte takes one column, which holds for ASCII; a character of several bytes
                // would count as several columns here.
                Put(c);
            }
        }
    }
    // The rows down to the last written one, blanks at their ends dropped.
    std::vector<std::string> Rows() const {
        // Trims a copy, as the model's own rows have to stay as written for the bytes still to
        // come.
        std::vector<std::string> rows = m_rows;
        // For a row of blanks alone the search gives npos, and npos + 1 is 0, so the whole row is
        // erased.
        for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        return rows;
    }
    // Stays true once any line has wrapped, even if that line was erased later.
    bool Wrapped() const { return m_wrapped; }

private:
    void Control(char code, size_t count) {
        switch (code) {
            // Stops at the top row as a terminal does: 5 up from row 2 gives row 0, where the
            // unsigned subtraction would run below zero.
            case 'A': m_row = count > m_row ? 0 : m_row - count; break;
            // min lets the row only shrink: with the cursor in column 10, a row of 3 characters
            // stays at 3.
            case 'K': Row().resize(std::min(Row().size(), m_column)); break;
            case 'J':
                // Cuts the cursor's row first, then drops the rows under it; the rows above stay.
                Row().resize(std::min(Row().size(), m_column));
                m_rows.resize(std::min(m_rows.size(), m_row + 1));
                break;
            // Fails the test but goes on with the remaining bytes, so the rows can still be
            // compared.
            default: ADD_FAILURE() << "a control the board does not use: " << code;
        }
    }
    void Put(char c) {
        // The wrap waits for the next character: 60 characters in 60 columns followed by "\n" take
        // one row, and only a 61st sets m_wrapped.
        if (m_column == m_columns) {
            m_wrapped = true;
            ++m_row;
            m_column = 0;
        }
        std::string& row = Row();
        // The cursor may stand beyond the row's end, after a move up from a longer row for
        // example; the gap is filled with blanks.
        if (row.size() <= m_column) row.resize(m_column + 1, ' ');
        row[m_column++] = c;
    }
    // Grows the rows down to the cursor when needed. Growth can move the strings, so the reference
    // is good only until the next call.
    std::string& Row() {
        if (m_rows.size() <= m_row) m_rows.resize(m_row + 1);
        return m_rows[m_row];
    }

    size_t m_columns;
    std::vector<std::string> m_rows;
    size_t m_row = 0;
    // Runs from 0 to m_columns inclusive; the last value means a full row whose wrap is still
    // pending.
    size_t m_column = 0;
    bool m_wrapped = false;
};

// A reading of 1.5 of 4.0 MiB, 21:05 left at its rate; or one before any rate.
toolkit::TransferProgress Reading(uint64_t done = 1572864, uint32_t elapsedMs = 759000) {
    // The defaults give 1572864 / 4194304 = 37.5%, shown as 37%. That part took 759 s, so the
    // other 2621440 bytes need 759 * 2621440 / 1572864 = 1265 s, which is 21:05. With elapsedMs 0
    // there is no rate, and no time left is expected.
    toolkit::TransferProgress reading;
    reading.total = 4194304;
    reading.done = done;
    reading.piece = 2;
    reading.pieces = 4;
    reading.elapsedMs = elapsedMs;
    return reading;
}

// The base of each view in these tests. With, Reading and Timed take a view by value and return
// the changed copy, so they can be nested around it.
SlotView View(const std::string& port, uint32_t unit, SlotState state, uint32_t passed = 0, uint32_t failed = 0) {
    SlotView view;
    view.port = port;
    view.unit = unit;
    view.state = state;
    view.passed = passed;
    view.failed = failed;
    return view;
}

// Sets both texts: a call with a serial alone clears the reason, and a reason alone needs "" as
// the serial.
SlotView With(SlotView view, const std::string& serial, const std::string& reason = {}) {
    view.serial = serial;
    view.reason = reason;
    return view;
}

// Shares its name with the function that makes a reading; the arguments choose, so Reading(view,
// Reading()) uses both.
SlotView Reading(SlotView view, const toolkit::TransferProgress& reading) {
    view.progress = reading;
    return view;
}

// workSeconds is what the mean is taken from: 75.2 over 2 units reads 37.6 s. lastSeconds is the
// time in a unit's event line: 67.2 reads 1:07.
SlotView Timed(SlotView view, double workSeconds, double lastSeconds = 0) {
    view.workSeconds = workSeconds;
    view.lastSeconds = lastSeconds;
    return view;
}

// The expected lines spell this text and the next out in full, so a change here has to be made
// there too.
const std::string kRefused = "failed at piece 2/4 (refused by the unit)";
const std::string kStop = "3 failures in a row; check the fixture";

// A board on one terminal that both streams write to, `columns` wide.
struct Board {
    // Both streams are the same object, which keeps the board and the printed lines in the order
    // they were written. The default of 200 columns is wide enough that no expected line is cut.
    explicit Board(std::vector<std::string> ports, int columns = 200)
        : console{stream, stream, true, true},
          screen(console, ports, true, false, [columns] { return columns; }),
          terminal(static_cast<size_t>(columns)) {}
    // The terminal's rows after all written so far.
    std::vector<std::string> Rows() {
        // Hands over only the bytes written since the last call. Without emptying the stream, old
        // cursor moves would be replayed on a screen that already has them.
        terminal.Write(stream.str());
        stream.str("");
        return terminal.Rows();
    }

    // Declared first because members are built in this order and `console` refers to the stream.
    std::ostringstream stream;
    ConsoleStreams console;
    StationScreen screen;
    TerminalModel terminal;
};

TEST(StationBoard, SaysWhatEachSlotDoes) {
    struct Row {
        const char* name;
        SlotView view;
        const char* line;
    };
    // A waiting slot has an empty unit column, hence four blanks after the port: the two gaps on
    // either side of it.
    const Row rows[] = {
        {"before the first unit", View("COM3", 0, SlotState::Waiting), "COM3    waiting for a unit  passed 0  failed 0"},
        {"a unit waits for its scan", View("COM3", 5, SlotState::WaitingSerial, 4),
         "COM3  unit 5  scan the serial  passed 4  failed 0"},
        {"working, before a reading", With(View("COM3", 5, SlotState::Working, 4), "A123"),
         "COM3  unit 5 (serial A123)  working  passed 4  failed 0"},
        {"working, with a reading", Reading(View("COM3", 4, SlotState::Working, 3), Reading()),
         "COM3  unit 4  working 37% 1.5 of 4.0 MiB 21:05 left  passed 3  failed 0"},
        {"working, no rate yet", Reading(View("COM3", 4, SlotState::Working, 3), Reading(0, 0)),
         "COM3  unit 4  working 0% 0.0 of 4.0 MiB  passed 3  failed 0"},
        {"passed", View("COM3", 4, SlotState::Passed, 4), "COM3  unit 4  PASS - remove the unit  passed 4  failed 0"},
        {"failed", With(View("COM3", 4, SlotState::Failed, 3, 1), "", kRefused),
         "COM3  unit 4  FAIL failed at piece 2/4 (refused by the unit) - remove the unit  passed 3  failed 1"},
        {"the unit left", View("COM3", 4, SlotState::Waiting, 3, 1), "COM3    waiting for a unit  passed 3  failed 1"},
        {"stopped", With(View("COM3", 3, SlotState::Stopped, 0, 3), "", kStop),
         "COM3    stopped: 3 failures in a row; check the fixture  passed 0  failed 3"},
        {"a serial with controls in it", With(View("COM3", 2, SlotState::Working), "A\x1b[2J"),
         "COM3  unit 2 (serial A\\x1b[2J)  working  passed 0  failed 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new board for each row, so that no earlier state or column width reaches the next one.
        Board board({"COM3"});
        board.screen.Update(row.view);
        board.screen.Tick();
        const std::vector<std::string> screen = board.Rows();
        // One row for the slot, and the total line under it.
        ASSERT_EQ(screen.size(), 2u);
        EXPECT_EQ(screen[0], row.line);
    }
}

TEST(StationBoard, TotalLineCountsTheUnitsOfAllSlots) {
    struct Row {
        const char* name;
        std::vector<SlotView> views;
        const char* line;
    };
    // Two slots: 4 + 2 passed of 5 + 2 units is 85.7%, and (300 + 134) / 7 = 62 s reads 1:02.
    // Without a finished unit, yield and mean are "-".
    const Row rows[] = {
        {"no unit yet", {}, "units 0  passed 0  failed 0  yield -  mean -"},
        {"one unit", {Timed(View("COM3", 1, SlotState::Passed, 1), 12.34, 12.34)},
         "units 1  passed 1  failed 0  yield 100.0%  mean 12.3 s per unit"},
        {"two slots", {Timed(View("COM3", 5, SlotState::Failed, 4, 1), 300), Timed(View("COM4", 2, SlotState::Passed, 2), 134)},
         "units 7  passed 6  failed 1  yield 85.7%  mean 1:02 per unit"},
        {"all failed", {Timed(View("COM3", 3, SlotState::Stopped, 0, 3), 3)},
         "units 3  passed 0  failed 3  yield 0.0%  mean 1.0 s per unit"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Board board({"COM3", "COM4"});
        for (const SlotView& view : row.views) board.screen.Update(view);
        // Read without a Tick: a change of state has to be on the screen already.
        const std::vector<std::string> screen = board.Rows();
        ASSERT_EQ(screen.size(), 3u);
        EXPECT_EQ(screen[2], row.line);
    }
}

// Redraws over the lines before them, the lines cut to the width so that
// none wraps, other lines above the board, and the board left on the
// screen at the end with the table under it.
TEST(StationBoard, RedrawsInPlaceWithOtherLinesAbove) {
    Board board({"/dev/ttyUSB0", "/dev/ttyUSB1"}, 60);
    board.screen.Update(View("/dev/ttyUSB0", 1, SlotState::Working));
    board.screen.Say("/dev/ttyUSB0: unit 1 has no flash chip");
    board.screen.Update(Reading(View("/dev/ttyUSB0", 1, SlotState::Working), Reading()));
    board.screen.Update(With(View("/dev/ttyUSB1", 1, SlotState::Working), "SN-0001"));
    board.screen.Print("/dev/ttyUSB1: Transfer [1/4]");
    board.screen.Update(With(View("/dev/ttyUSB0", 1, SlotState::Failed, 0, 1), "", kRefused));
    // Lines are cut to 59 of the 60 columns: the total line would be exactly 60 characters and
    // loses the "t" of "unit". The unit column is as wide as its longest entry, and the unit still
    // working on the second port is not counted.
    const std::vector<std::string> expected = {
        "/dev/ttyUSB0: unit 1 has no flash chip",
        "/dev/ttyUSB1: Transfer [1/4]",
        "/dev/ttyUSB0  unit 1                   FAIL failed at piece",
        "/dev/ttyUSB1  unit 1 (serial SN-0001)  working",
        "units 1  passed 0  failed 1  yield 0.0%  mean 0.0 s per uni",
    };
    EXPECT_EQ(board.Rows(), expected);
    // Checked separately because a wrapped line takes a second row, which would throw off the
    // board's cursor moves.
    EXPECT_FALSE(board.terminal.Wrapped());

    board.screen.Finish({View("/dev/ttyUSB0", 1, SlotState::Waiting, 0, 1), View("/dev/ttyUSB1", 0, SlotState::Waiting)});
    // Whatever comes after the end goes below the board and the table.
    board.screen.Update(View("/dev/ttyUSB0", 2, SlotState::Working));
    board.screen.Say("after the end");
    const std::vector<std::string> rows = board.Rows();
    // Two lines above the board, three of the board, four of the table (heading, two slots,
    // total), and the last message. The late update for unit 2 adds nothing.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[2], "/dev/ttyUSB0    waiting for a unit  passed 0  failed 1");
    EXPECT_EQ(rows[5].rfind("slot", 0), 0u) << rows[5];
    EXPECT_EQ(rows[8].rfind("total", 0), 0u) << rows[8];
    EXPECT_EQ(rows[9], "after the end");
}

// A change of state shows at once; a new reading with the first tick
// 200 ms after the last draw.
TEST(StationBoard, ReadingsRedrawAtMostEvery200ms) {
    // Installed before the board exists, so that its draws are timed on this clock from the start.
    ManualClock clock(1000);
    clock.Install();
    Board board({"COM3"});
    board.screen.Update(View("COM3", 1, SlotState::Working));
    EXPECT_EQ(board.Rows()[0], "COM3  unit 1  working  passed 0  failed 0");
    // The state is still Working, so this is only a new reading, and it waits for a Tick that is
    // late enough.
    board.screen.Update(Reading(View("COM3", 1, SlotState::Working), Reading()));
    board.screen.Tick();
    EXPECT_EQ(board.Rows()[0], "COM3  unit 1  working  passed 0  failed 0");
    clock.Advance(199);
    board.screen.Tick();
    EXPECT_EQ(board.Rows()[0], "COM3  unit 1  working  passed 0  failed 0");
    // Makes it 200 ms since the draw; at 199 the old line still had to stand.
    clock.Advance(1);
    board.screen.Tick();
    EXPECT_EQ(board.Rows()[0], "COM3  unit 1  working 37% 1.5 of 4.0 MiB 21:05 left  passed 0  failed 0");
    board.screen.Update(Reading(View("COM3", 1, SlotState::Working), Reading(2097152)));
    // No time has passed since the last draw, yet the new state shows at once, and the reading
    // still waiting is dropped from the line.
    board.screen.Update(View("COM3", 1, SlotState::Passed, 1));
    EXPECT_EQ(board.Rows()[0], "COM3  unit 1  PASS - remove the unit  passed 1  failed 0");
}

// The event lines without their times, after checking each has one.
std::vector<std::string> Events(const std::string& out) {
    static const std::regex line("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z (.*)");
    std::vector<std::string> events;
    std::istringstream lines(out);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        // EXPECT rather than ASSERT, as gtest's ASSERT macros return without a value and this
        // function returns one.
        EXPECT_TRUE(std::regex_match(text, match, line)) << text;
        // A line without a time is kept whole, so the comparison in the caller shows it too.
        events.push_back(match.size() > 1 ? match[1].str() : text);
    }
    return events;
}

TEST(StationEvents, ALinePerEventWithItsTime) {
    std::ostringstream out, err;
    const ConsoleStreams console{out, err};
    StationScreen screen(console, {"COM3", "COM4"}, false, true);
    // Eleven updates give ten lines: the empty slot and the reading are silent, while COM4 going
    // straight from unit 1 to unit 2 gives two, "left" and "arrived".
    const SlotView updates[] = {
        View("COM3", 0, SlotState::Waiting),
        View("COM3", 1, SlotState::Working),
        Reading(View("COM3", 1, SlotState::Working), Reading()),
        View("COM4", 1, SlotState::WaitingSerial),
        With(View("COM4", 1, SlotState::Working), "A123"),
        Timed(View("COM3", 1, SlotState::Passed, 1), 12.34, 12.34),
        View("COM3", 1, SlotState::Waiting, 1),
        Timed(With(View("COM4", 1, SlotState::Failed, 0, 1), "A123", kRefused), 8, 8),
        // The next unit seen before the slot saw the last one go.
        With(View("COM4", 2, SlotState::Working, 0, 1), "B7"),
        Timed(With(View("COM4", 2, SlotState::Failed, 0, 2), "B7", kRefused), 75.2, 67.2),
        Timed(With(View("COM4", 2, SlotState::Stopped, 0, 2), "B7", kStop), 75.2, 67.2),
    };
    for (const SlotView& update : updates) screen.Update(update);
    screen.Say("COM3: unit 2 has no flash chip");
    const std::vector<std::string> expected = {
        "COM3 unit 1: arrived, working",
        "COM4 unit 1: waiting for its serial",
        "COM4 unit 1: serial A123, working",
        "COM3 unit 1: PASS (12.3 s)",
        "COM3 unit 1: left",
        "COM4 unit 1: FAIL failed at piece 2/4 (refused by the unit) (8.0 s)",
        "COM4 unit 1: left",
        "COM4 unit 2: arrived (serial B7), working",
        "COM4 unit 2: FAIL failed at piece 2/4 (refused by the unit) (1:07)",
        "COM4 stopped: 3 failures in a row; check the fixture",
    };
    EXPECT_EQ(Events(out.str()), expected);
    // A message goes to standard error as it is, without a time; the events stay on standard
    // output.
    EXPECT_EQ(err.str(), "COM3: unit 2 has no flash chip\n");

    // The end (Ctrl+C while a unit works) tells what changed since, then the table.
    out.str("");
    screen.Finish({Timed(View("COM3", 2, SlotState::Working, 1), 12.34, 12.34),
                   Timed(With(View("COM4", 2, SlotState::Stopped, 0, 2), "B7", kStop), 75.2, 67.2)});
    // The table's lines carry no time, so they are split off before Events, which expects one on
    // each line.
    const size_t table = out.str().find("slot ");
    ASSERT_NE(table, std::string::npos) << out.str();
    EXPECT_EQ(Events(out.str().substr(0, table)), std::vector<std::string>{"COM3 unit 2: arrived, working"});
    // Only finished units count, so COM3 has 1 while unit 2 works. The total's mean is over all
    // units, (12.34 + 75.2) / 3 = 29.2 s, not the mean of the two slot means.
    EXPECT_EQ(out.str().substr(table),
              "slot   units  passed  failed  yield   mean    state\n"
              "COM3   1      1       0       100.0%  12.3 s  working\n"
              "COM4   2      0       2       0.0%    37.6 s  stopped: 3 failures in a row; check the fixture\n"
              "total  3      1       2       33.3%   29.2 s\n");
}

TEST(StationSummary, ARowPerSlotAndTheTotal) {
    std::ostringstream out, err;
    const ConsoleStreams console{out, err, true, true};
    StationScreen screen(console, {"COM3", "COM10", "COM11"}, true, false, [] { return 80; });
    // Drops anything drawn so far, so that standard error holds only what Finish writes.
    err.str("");
    screen.Finish({Timed(With(View("COM3", 5, SlotState::Stopped, 2, 3), "", kStop), 50),
                   Timed(View("COM10", 4, SlotState::Waiting, 4), 248),
                   View("COM11", 0, SlotState::Waiting)});
    // The table goes to standard output and is not cut to the terminal: the COM3 row is longer
    // than the 80 columns. Total: 6 of 9 is 66.7%, and (50 + 248) / 9 = 33.1 s.
    EXPECT_EQ(out.str(),
              "slot   units  passed  failed  yield   mean    state\n"
              "COM3   5      2       3       40.0%   10.0 s  stopped: 3 failures in a row; check the fixture\n"
              "COM10  4      4       0       100.0%  1:02    waiting\n"
              "COM11  0      0       0       -       -       waiting\n"
              "total  9      6       3       66.7%   33.1 s\n");
    // The board as it ended stays above it.
    TerminalModel terminal(80);
    terminal.Write(err.str());
    EXPECT_EQ(terminal.Rows().back(), "units 9  passed 6  failed 3  yield 66.7%  mean 33.1 s per unit");
}

// A port or serial of characters beyond ASCII: columns counted in
// characters, a cut never in the middle of one.
TEST(ConsoleLayout, CharactersNotBytes) {
    // "ü" is two bytes in UTF-8, so three columns are four bytes here. A width of 0 means no
    // limit.
    EXPECT_EQ(CutToColumns("Prüfplatz 3", 3), "Prü");
    EXPECT_EQ(CutToColumns("Prüfplatz 3", 0), "Prüfplatz 3");
    EXPECT_EQ(CutToColumns("COM3", 10), "COM3");
    // "Prüfplatz" is 9 characters in 10 bytes, so "COM3" gets 5 blanks to fill the column and 2 as
    // the gap. A row of empty cells becomes an empty line, without blanks at its end.
    const std::vector<std::string> lines = AlignedLines({{"Prüfplatz", "ok"}, {"COM3", "ok"}, {"", ""}});
    EXPECT_EQ(lines, (std::vector<std::string>{"Prüfplatz  ok", "COM3       ok", ""}));
}

TEST(StationPresentation, TheBoardOnATerminalTheEventsElsewhere) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool outIsTerminal;
        bool errIsTerminal;
        bool dashboard;
        bool events;
    };
    // The board needs standard error to be a terminal, and --progress cannot force it elsewhere.
    // --quiet and --trace turn it off, but --progress outweighs --trace. Events appear when there
    // is no board, and beside it when standard output goes elsewhere.
    const Row rows[] = {
        {"both on the terminal", {}, true, true, true, false},
        {"output into a file", {}, false, true, true, true},
        {"a service", {}, false, false, false, true},
        {"standard error into a file", {}, true, false, false, true},
        {"quiet", {"--quiet"}, true, true, false, true},
        {"traced", {"--trace"}, true, true, false, true},
        {"traced, the board asked for", {"--trace", "--progress"}, true, true, true, false},
        {"asked for, into a file", {"--progress"}, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"--port", "COM1", "flash-write", "image.bin"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        std::string error;
        const std::optional<CliOptions> options = ParseCliOptions(args, &error);
        // Has to stop the test here, because the options are dereferenced below.
        ASSERT_TRUE(options) << error;
        std::ostringstream out, err;
        const StationPresentation chosen =
            ChooseStationPresentation(*options, ConsoleStreams{out, err, row.outIsTerminal, row.errIsTerminal});
        EXPECT_EQ(chosen.dashboard, row.dashboard);
        EXPECT_EQ(chosen.events, row.events);
    }
}

}  // namespace
