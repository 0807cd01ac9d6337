#pragma once
// What the operator of a station sees. On a terminal, the board: a line per
// slot (its port, its unit, what it does, its passed and failed counts)
// over a total line, redrawn in place; the lines of the units' jobs go
// above it. Without one, a line per event (a unit arrived, passed, failed,
// left; a slot stopped), each behind its UTC time, for a log or a script.
// At the end, a table per slot. The station's one presenting thread calls
// it; it is no more thread-safe than a stream.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/options/cli_options.h"
#include "cli/presenters/console_frontend.h"
#include "cli/presenters/console_layout.h"
#include "jobs/station_view.h"

// Which of the two a console gets: the board when standard error is a
// terminal (not with --quiet, nor with --trace unless --progress asks for
// it: the trace's lines would scroll it away; --progress draws no board
// into a file or a pipe); the event lines unless standard output is a
// terminal under that board, which says it all already.
struct StationPresentation {
    bool dashboard = false;
    bool events = false;
};
StationPresentation ChooseStationPresentation(const CliOptions& options, const ConsoleStreams& console);

class StationScreen {
public:
    // The terminal's width when the board is drawn; 0: it does not say.
    using Columns = std::function<int()>;
    // The redraws for new readings come at most this often.
    static constexpr uint32_t kRedrawMs = 200;

    // `ports`: the slots, in the order the board shows them. `dashboard`:
    // the board on standard error; `events`: the event lines on standard
    // output. `columns`: the terminal's width (standard error's unless given).
    StationScreen(const ConsoleStreams& console, const std::vector<std::string>& ports, bool dashboard, bool events,
                  Columns columns = {});

    // A slot changed, or has a new reading: a change of state shows at
    // once (and makes its event), a reading with the next Tick.
    void Update(const SlotView& slot);
    // A line on standard error (a unit's job's, or the station's own): above the board.
    void Say(const std::string& line);
    // A line on standard output (a unit's job's log): above the board when
    // that is the same terminal.
    void Print(const std::string& line);
    // Draws the new readings once kRedrawMs have passed since the last draw
    // (the tick clock); called a few times a second.
    void Tick();
    // The end (also after Ctrl+C): the slots as they ended, the board left
    // on the screen as last drawn, then the table on standard output.
    void Finish(const std::vector<SlotView>& slots);

private:
    SlotView* Slot(const std::string& port);
    void TellEvents(const SlotView& before, const SlotView& now);
    void Event(const std::string& text);
    // The board is on the screen and drawn again as it changes: until the end.
    bool BoardShown() const { return m_dashboard && !m_finished; }
    void Draw();
    std::vector<std::string> BoardLines() const;
    void PrintSummary();

    ConsoleStreams m_console;
    std::vector<SlotView> m_slots;
    bool m_dashboard;
    bool m_events;
    TerminalBlock m_board;
    bool m_readingPending = false;  // a reading came that the board does not show yet
    uint32_t m_lastDrawn = 0;
    bool m_finished = false;
};
