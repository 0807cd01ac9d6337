#include "cli/presenters/station_screen.h"

#include <cstdio>
#include <optional>

#include "jobs/job_record.h"
#include "platform/program.h"
#include "platform/text.h"
#include "platform/tick.h"
#include "toolkit/transfer_progress.h"

namespace {

// "12.3 s" for a job under a minute; "1:02", "1:02:03" for longer ones.
std::string JobTime(double seconds) {
    if (seconds < 59.95) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f s", seconds);
        return text;
    }
    return toolkit::DescribeDuration(static_cast<uint64_t>(seconds + 0.5));
}

// A serial as it was scanned: a scanner or a keyboard can type control
// bytes, which must not act on the terminal.
std::string Shown(const std::string& serial) { return platform::EscapeBytes(serial, {}); }

// A unit is on the fixture from its arrival until it leaves; a slot that
// stopped has none in its care.
bool OnFixture(const SlotView& slot) {
    switch (slot.state) {
        case SlotState::WaitingSerial:
        case SlotState::Working:
        case SlotState::Passed:
        case SlotState::Failed: return slot.unit != 0;
        case SlotState::Waiting:
        case SlotState::Stopped: return false;
    }
    return false;
}

// "37% 1.2 of 4.0 MiB 21:05 left" (the time left once there is a rate).
std::string Reading(const toolkit::TransferProgress& reading) {
    // Appended, not chained: GCC 12 at -O3 warns of an overlap in a chain of +.
    std::string text = std::to_string(reading.Percent());
    text.append("% ").append(toolkit::DoneOfTotal(reading.done, reading.total));
    if (const std::optional<uint64_t> left = reading.SecondsLeft()) {
        text.append(" ").append(toolkit::DescribeDuration(*left)).append(" left");
    }
    return text;
}

std::string Failure(const SlotView& slot) { return slot.reason.empty() ? "FAIL" : "FAIL " + slot.reason; }
std::string Stop(const SlotView& slot) { return slot.reason.empty() ? "stopped" : "stopped: " + slot.reason; }

// What a line of the board says a slot does, with what the operator is to
// do about it where there is something to do.
std::string BoardState(const SlotView& slot) {
    switch (slot.state) {
        case SlotState::Waiting: return "waiting for a unit";
        case SlotState::WaitingSerial: return "scan the serial";
        case SlotState::Working: return slot.progress ? std::string("working ").append(Reading(*slot.progress)) : "working";
        case SlotState::Passed: return "PASS - remove the unit";
        case SlotState::Failed: return Failure(slot) + " - remove the unit";
        case SlotState::Stopped: return Stop(slot);
    }
    return {};
}

// What the table at the end says a slot was doing last.
std::string FinalState(const SlotView& slot) {
    switch (slot.state) {
        case SlotState::Waiting: return "waiting";
        case SlotState::WaitingSerial: return "waiting for its serial";
        case SlotState::Working: return "working";
        case SlotState::Passed: return "PASS";
        case SlotState::Failed: return Failure(slot);
        case SlotState::Stopped: return Stop(slot);
    }
    return {};
}

// "unit 4", "unit 4 (serial A123)"; nothing while no unit is on the fixture.
std::string UnitCell(const SlotView& slot) {
    if (!OnFixture(slot)) return {};
    std::string text = "unit " + std::to_string(slot.unit);
    if (!slot.serial.empty()) text += " (serial " + Shown(slot.serial) + ")";
    return text;
}

// The units done, in one slot or in all.
struct Tally {
    uint32_t passed = 0;
    uint32_t failed = 0;
    double seconds = 0;

    void Add(const SlotView& slot) {
        passed += slot.passed;
        failed += slot.failed;
        seconds += slot.workSeconds;
    }
    uint32_t Units() const { return passed + failed; }
    std::string Yield() const {
        if (Units() == 0) return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.1f%%", 100.0 * passed / Units());
        return text;
    }
    std::string Mean() const { return Units() == 0 ? "-" : JobTime(seconds / Units()); }
};

// "units 7  passed 6  failed 1  yield 85.7%  mean 1:02 per unit"
std::string TotalLine(const Tally& tally) {
    std::string line = "units " + std::to_string(tally.Units()) + "  passed " + std::to_string(tally.passed) +
                       "  failed " + std::to_string(tally.failed) + "  yield " + tally.Yield() + "  mean " + tally.Mean();
    return tally.Units() == 0 ? line : line + " per unit";
}

// Whether the board's line for the slot and the total line differ only in the reading.
bool SameButTheReading(const SlotView& a, const SlotView& b) {
    return a.state == b.state && a.unit == b.unit && a.serial == b.serial && a.reason == b.reason &&
           a.passed == b.passed && a.failed == b.failed && a.workSeconds == b.workSeconds;
}

}  // namespace

StationPresentation ChooseStationPresentation(const CliOptions& options, const ConsoleStreams& console) {
    const bool asked = options.progress == ProgressMode::Always ||
                       (options.progress == ProgressMode::Auto && options.trace == TraceMode::Off);
    StationPresentation presentation;
    presentation.dashboard = console.errIsTerminal && asked;
    presentation.events = !(presentation.dashboard && console.outIsTerminal);
    return presentation;
}

StationScreen::StationScreen(const ConsoleStreams& console, const std::vector<std::string>& ports, bool dashboard,
                             bool events, Columns columns)
    : m_console(console),
      m_dashboard(dashboard),
      m_events(events),
      m_board(console.err, columns ? std::move(columns) : Columns([] { return platform::TerminalColumns(2); })) {
    for (const std::string& port : ports) {
        m_slots.emplace_back();
        m_slots.back().port = port;
    }
    if (m_dashboard) Draw();
}

void StationScreen::Update(const SlotView& slot) {
    SlotView* mine = Slot(slot.port);
    if (mine == nullptr || m_finished) return;
    const SlotView before = *mine;
    *mine = slot;
    if (m_events) TellEvents(before, slot);
    if (!m_dashboard) return;
    if (SameButTheReading(before, slot)) {
        m_readingPending = true;
        return;
    }
    Draw();
}

void StationScreen::Say(const std::string& line) {
    const bool underBoard = BoardShown();
    if (underBoard) m_board.Erase();
    m_console.err << line << '\n' << std::flush;
    if (underBoard) Draw();
}

void StationScreen::Print(const std::string& line) {
    const bool underBoard = BoardShown() && m_console.outIsTerminal;
    if (underBoard) m_board.Erase();
    m_console.out << line << '\n' << std::flush;
    if (underBoard) Draw();
}

void StationScreen::Tick() {
    if (!BoardShown() || !m_readingPending) return;
    if (platform::TicksSince(m_lastDrawn, platform::GetTickCount()) >= kRedrawMs) Draw();
}

void StationScreen::Finish(const std::vector<SlotView>& slots) {
    if (m_finished) return;
    for (const SlotView& slot : slots) {
        SlotView* mine = Slot(slot.port);
        if (mine == nullptr) continue;
        if (m_events) TellEvents(*mine, slot);
        *mine = slot;
    }
    m_finished = true;
    if (m_dashboard) {
        Draw();
        m_board.Leave();
    }
    PrintSummary();
}

SlotView* StationScreen::Slot(const std::string& port) {
    for (SlotView& slot : m_slots) {
        if (slot.port == port) return &slot;
    }
    return nullptr;
}

// The events between two views of a slot: a unit that went (also one that
// another followed between two looks), then what the slot does now.
void StationScreen::TellEvents(const SlotView& before, const SlotView& now) {
    const auto unitSays = [&now](uint32_t unit, const std::string& what) {
        return now.port + " unit " + std::to_string(unit) + ": " + what;
    };
    // A slot that stops leaves its last unit where it is.
    if (OnFixture(before) && (now.unit != before.unit || now.state == SlotState::Waiting)) {
        Event(unitSays(before.unit, "left"));
    }
    if (now.state == before.state && now.unit == before.unit) return;
    const std::string time = " (" + JobTime(now.lastSeconds) + ")";
    switch (now.state) {
        case SlotState::Waiting: break;
        case SlotState::WaitingSerial: Event(unitSays(now.unit, "waiting for its serial")); break;
        case SlotState::Working: {
            const bool scanned = before.state == SlotState::WaitingSerial && before.unit == now.unit;
            const std::string serial = now.serial.empty() ? "" : "serial " + Shown(now.serial);
            if (scanned) Event(unitSays(now.unit, serial.empty() ? "working" : serial + ", working"));
            if (!scanned) Event(unitSays(now.unit, serial.empty() ? "arrived, working" : "arrived (" + serial + "), working"));
            break;
        }
        case SlotState::Passed: Event(unitSays(now.unit, "PASS" + time)); break;
        case SlotState::Failed: Event(unitSays(now.unit, Failure(now) + time)); break;
        case SlotState::Stopped: Event(now.port + " " + Stop(now)); break;
    }
}

void StationScreen::Event(const std::string& text) { m_console.out << UtcNow() << ' ' << text << '\n' << std::flush; }

void StationScreen::Draw() {
    m_board.Draw(BoardLines());
    m_lastDrawn = platform::GetTickCount();
    m_readingPending = false;
}

std::vector<std::string> StationScreen::BoardLines() const {
    std::vector<std::vector<std::string>> rows;
    Tally all;
    for (const SlotView& slot : m_slots) {
        rows.push_back({slot.port, UnitCell(slot), BoardState(slot), "passed " + std::to_string(slot.passed),
                        "failed " + std::to_string(slot.failed)});
        all.Add(slot);
    }
    std::vector<std::string> lines = AlignedLines(rows);
    lines.push_back(TotalLine(all));
    return lines;
}

void StationScreen::PrintSummary() {
    std::vector<std::vector<std::string>> rows = {{"slot", "units", "passed", "failed", "yield", "mean", "state"}};
    Tally all;
    for (const SlotView& slot : m_slots) {
        Tally one;
        one.Add(slot);
        all.Add(slot);
        rows.push_back({slot.port, std::to_string(one.Units()), std::to_string(one.passed), std::to_string(one.failed),
                        one.Yield(), one.Mean(), FinalState(slot)});
    }
    rows.push_back({"total", std::to_string(all.Units()), std::to_string(all.passed), std::to_string(all.failed),
                    all.Yield(), all.Mean(), ""});
    for (const std::string& line : AlignedLines(rows)) m_console.out << line << '\n';
    m_console.out << std::flush;
}
