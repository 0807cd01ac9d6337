#include "cli/runners/parallel_write.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <streambuf>
#include <thread>
#include <vector>

#include "cli/runners/flash_job.h"
#include "cli/presenters/console_layout.h"
#include "cli/presenters/progress_line.h"
#include "cli/runners/line_buffer.h"
#include "cli/runners/recipe.h"
#include "cli/runners/unit_result.h"
#include "platform/program.h"
#include "platform/termination.h"
#include "protocol/outcome.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Unit;

// What a unit's thread tells the run, as values, in the order it told it:
// a line of its output, a reading of its transfer, how a run on the unit
// ended, the verify's verdict, the pieces its repairs mended, how much of
// the write landed, and at last its exit status.
struct UnitNews {
    enum class Kind { Out, Err, Progress, Outcome, Verify, Repaired, Written, Step, RecordLost, End };
    explicit UnitNews(Kind what) : kind(what) {}
    Kind kind;
    std::string line;                    // Out, Err
    toolkit::TransferProgress reading;   // Progress
    protocol::Outcome outcome;           // Outcome
    std::optional<uint64_t> difference;  // Verify: nothing when verified
    std::vector<uint32_t> pieces;        // Repaired
    uint64_t bytes = 0;                  // Written
    uint32_t stepLine = 0;               // Step: its line in the recipe
    int status = 0;                      // Step, End
};

// What the units' threads tell the run, in the order they told it.
class Inbox {
public:
    void Push(Unit* unit, UnitNews news) {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_events.push_back({unit, std::move(news)});
        }
        m_arrived.notify_one();
    }
    // What came, waiting at most `wait` for something to.
    template <class Take>
    void Drain(std::chrono::milliseconds wait, Take&& take) {
        std::deque<Event> events;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_arrived.wait_for(lock, wait, [this] { return !m_events.empty(); });
            events.swap(m_events);
        }
        for (Event& e : events) take(*e.unit, e.news);
    }

private:
    struct Event {
        Unit* unit;
        UnitNews news;
    };
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<Event> m_events;
};

// A unit's job, heard on its own thread and passed on to the run.
class UnitListener final : public JobListener {
public:
    UnitListener(Unit& unit, Inbox& inbox) : m_unit(unit), m_inbox(inbox) {}
    void OnProgress(const toolkit::TransferProgress& reading) override {
        UnitNews news(UnitNews::Kind::Progress);
        news.reading = reading;
        m_inbox.Push(&m_unit, std::move(news));
    }
    void OnOutcome(const protocol::Outcome& outcome) override {
        UnitNews news(UnitNews::Kind::Outcome);
        news.outcome = outcome;
        m_inbox.Push(&m_unit, std::move(news));
    }
    void OnVerify(const std::optional<uint64_t>& difference) override {
        UnitNews news(UnitNews::Kind::Verify);
        news.difference = difference;
        m_inbox.Push(&m_unit, std::move(news));
    }
    void OnRepaired(const std::vector<uint32_t>& pieces) override {
        UnitNews news(UnitNews::Kind::Repaired);
        news.pieces = pieces;
        m_inbox.Push(&m_unit, std::move(news));
    }
    void OnWritten(uint64_t bytes) override {
        UnitNews news(UnitNews::Kind::Written);
        news.bytes = bytes;
        m_inbox.Push(&m_unit, std::move(news));
    }
    void OnStepEnded(uint32_t line, int status) override {
        UnitNews news(UnitNews::Kind::Step);
        news.stepLine = line;
        news.status = status;
        m_inbox.Push(&m_unit, std::move(news));
    }
    void OnRecordLost() override { m_inbox.Push(&m_unit, UnitNews(UnitNews::Kind::RecordLost)); }
    void Line(UnitNews::Kind kind, std::string line) {
        UnitNews news(kind);
        news.line = std::move(line);
        m_inbox.Push(&m_unit, std::move(news));
    }
    void End(int status) {
        UnitNews news(UnitNews::Kind::End);
        news.status = status;
        m_inbox.Push(&m_unit, std::move(news));
    }

private:
    Unit& m_unit;
    Inbox& m_inbox;
};

// One unit: its port, what it said, how it ended.
struct Unit : UnitResult {
    std::string port;
    std::thread thread;
    std::optional<toolkit::TransferProgress> latest;  // the transfer's on the way
    SteadyClock::time_point start;
    SteadyClock::time_point end;
};

// What each unit runs: the flash job, or the recipe, as on one port.
using UnitJob = std::function<int(const CliOptions& one, const ConsoleStreams& streams)>;

// What each unit runs, and how the table says how it went beyond its port,
// its result and its time.
struct UnitWork {
    UnitJob job;
    std::vector<std::string> columns;  // after port and result, the time among them
    std::function<std::vector<std::string>(const Unit&, const std::string& time)> cells;
    // Why a unit that ended with status 1 or 2 failed.
    std::function<std::string(const Unit&)> failure;
    // The unit did all it set out to do, but for its record.
    std::function<bool(const Unit&)> wentWell;
};

// The job of one unit, on its own thread: the same job as for one port,
// its streams, readings and outcomes going to the run.
void RunUnit(Unit& unit, const UnitJob& job, const CliOptions& options, Inbox& inbox, RunRecords* records) {
    CliOptions one = options;
    one.ports = {unit.port};
    one.progress = ProgressMode::Never;  // the run draws the units' progress
    one.statusFd = -1;
    UnitListener listener(unit, inbox);
    int status = 2;
    {
        LineBuffer outLines([&](std::string line) { listener.Line(UnitNews::Kind::Out, std::move(line)); });
        LineBuffer errLines([&](std::string line) { listener.Line(UnitNews::Kind::Err, std::move(line)); });
        std::ostream out(&outLines);
        std::ostream err(&errLines);
        ConsoleStreams streams{out, err};
        streams.listener = &listener;
        streams.records = records;
        streams.logPrefix = unit.port + ": ";
        status = job(one, streams);
    }
    listener.End(status);
}

std::string DescribeVerify(const std::optional<uint64_t>& difference) {
    return difference ? "differs at " + std::to_string(*difference) : "verified";
}

class ParallelRun {
public:
    ParallelRun(const CliOptions& options, const ConsoleStreams& console, UnitWork work)
        : m_options(options), m_console(console), m_work(std::move(work)),
          m_terminalBlock(console.err, [] { return platform::TerminalColumns(2); }) {
        m_block = options.progress == ProgressMode::Always ||
                  (options.progress == ProgressMode::Auto && console.errIsTerminal && options.trace == TraceMode::Off);
        m_blockOnTerminal = m_block && console.errIsTerminal;
        for (const std::string& port : options.ports) {
            m_units.push_back(std::make_unique<Unit>());
            m_units.back()->port = port;
        }
    }

    int Run() {
        for (auto& unit : m_units) {
            unit->start = SteadyClock::now();
            unit->thread = std::thread(RunUnit, std::ref(*unit), std::cref(m_work.job), std::cref(m_options), std::ref(m_inbox),
                                       m_console.records);
        }
        DrawBlock();
        while (Running()) Step();
        for (auto& unit : m_units) unit->thread.join();
        EraseBlock();
        DrawBlock(true);
        PrintSummary();
        return ExitStatus();
    }

private:
    bool Running() const {
        return std::any_of(m_units.begin(), m_units.end(), [](const auto& u) { return !u->status; });
    }

    void Step() {
        m_inbox.Drain(std::chrono::milliseconds(250), [this](Unit& unit, const UnitNews& news) {
            switch (news.kind) {
                case UnitNews::Kind::Out: Print(m_console.out, m_console.outIsTerminal, unit.port + ": " + news.line); break;
                case UnitNews::Kind::Err: OnError(unit, news.line); break;
                case UnitNews::Kind::Progress: OnProgress(unit, news.reading); break;
                case UnitNews::Kind::Outcome: unit.NoteOutcome(news.outcome); break;
                case UnitNews::Kind::Verify: unit.verify = news.difference; break;
                case UnitNews::Kind::Repaired: unit.repaired = news.pieces; break;
                case UnitNews::Kind::Written: unit.written = news.bytes; break;
                case UnitNews::Kind::Step: unit.NoteStepEnded(news.stepLine, news.status); break;
                case UnitNews::Kind::RecordLost: unit.recordLost = true; break;
                case UnitNews::Kind::End:
                    unit.status = news.status;
                    unit.end = SteadyClock::now();
                    break;
            }
        });
        if (m_blockOnTerminal && SteadyClock::now() - m_lastDrawn > std::chrono::milliseconds(200)) DrawBlock();
    }

    void OnError(Unit& unit, const std::string& line) {
        unit.NoteError(line);
        Print(m_console.err, m_console.errIsTerminal, unit.port + ": " + line);
    }

    void OnProgress(Unit& unit, const toolkit::TransferProgress& reading) {
        unit.latest = reading;
        if (m_block && !m_blockOnTerminal) m_console.err << unit.port << ": " << ProgressLine::Text(reading) << '\n' << std::flush;
    }

    // A line onto a terminal that also shows the progress block: above it.
    void Print(std::ostream& stream, bool terminal, const std::string& line) {
        const bool shared = m_blockOnTerminal && terminal;
        if (shared) EraseBlock();
        stream << line << '\n' << std::flush;
        if (shared) DrawBlock();
    }

    std::string BlockLine(const Unit& unit) const {
        const std::string text = unit.latest ? ProgressLine::Text(*unit.latest) : "waiting";
        if (!unit.status) return unit.port + "  " + text;
        return unit.port + "  " + text + (unit.status == 0 ? "  done" : "  ended");
    }

    void DrawBlock(bool final = false) {
        if (!m_blockOnTerminal) return;
        std::vector<std::string> lines;
        for (const auto& unit : m_units) lines.push_back(BlockLine(*unit));
        m_terminalBlock.Draw(lines);
        if (final) m_terminalBlock.Leave();
        m_lastDrawn = SteadyClock::now();
    }

    void EraseBlock() {
        if (m_blockOnTerminal) m_terminalBlock.Erase();
    }

    // How the unit ended, and whether its records are whole: a write that
    // went well failed only because its record was lost.
    std::string Result(const Unit& unit) const {
        if (unit.recordLost && m_work.wentWell(unit)) return "failed: record lost";
        const std::string result = JobResult(unit);
        return unit.recordLost ? result + " (record lost)" : result;
    }

    std::string JobResult(const Unit& unit) const {
        if (unit.status == 0) return "ok";
        if (*unit.status > 128) return "stopped by " + platform::TerminationName(*unit.status - 128);
        return m_work.failure(unit);
    }

    void PrintSummary() const {
        std::vector<std::vector<std::string>> rows = {{"port", "result"}};
        rows[0].insert(rows[0].end(), m_work.columns.begin(), m_work.columns.end());
        for (const auto& unit : m_units) {
            char time[32];
            std::snprintf(time, sizeof time, "%.1f s", std::chrono::duration<double>(unit->end - unit->start).count());
            std::vector<std::string> row = {unit->port, Result(*unit)};
            const std::vector<std::string> cells = m_work.cells(*unit, time);
            row.insert(row.end(), cells.begin(), cells.end());
            rows.push_back(std::move(row));
        }
        for (const std::string& line : AlignedLines(rows)) m_console.out << line << '\n';
        m_console.out << std::flush;
    }

    int ExitStatus() const {
        if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
            return platform::TerminationStatus(signalNumber);
        }
        int status = 0;
        for (const auto& unit : m_units) status = std::max(status, unit->status.value_or(2));
        return status;
    }

    const CliOptions& m_options;
    const ConsoleStreams& m_console;
    UnitWork m_work;
    std::vector<std::unique_ptr<Unit>> m_units;
    Inbox m_inbox;
    bool m_block = false;
    bool m_blockOnTerminal = false;
    TerminalBlock m_terminalBlock;
    SteadyClock::time_point m_lastDrawn;
};

}  // namespace

int RunParallelWrite(const CliOptions& options, const ConsoleStreams& console) {
    UnitWork work;
    work.job = [](const CliOptions& one, const ConsoleStreams& streams) { return RunFlashJob(one, streams); };
    work.columns = {"bytes", "time", "verify"};
    work.cells = [&options](const Unit& unit, const std::string& time) {
        std::string verify = unit.verify ? DescribeVerify(*unit.verify) : options.verify ? "not run" : "-";
        if (!unit.repaired.empty()) verify += " (repaired " + JoinedNumbers(unit.repaired) + ")";
        return std::vector<std::string>{std::to_string(unit.written), time, verify};
    };
    work.failure = FlashFailureText;
    work.wentWell = FlashWentWell;
    ParallelRun run(options, console, std::move(work));
    return run.Run();
}

int RunParallelRecipe(const CliOptions& options, const Recipe& recipe, const ConsoleStreams& console) {
    UnitWork work;
    work.job = [&recipe](const CliOptions& one, const ConsoleStreams& streams) { return RunRecipe(one, recipe, streams); };
    work.columns = {"steps", "time"};
    work.cells = [&recipe](const Unit& unit, const std::string& time) {
        return std::vector<std::string>{std::to_string(unit.stepsDone) + "/" + std::to_string(recipe.Count()), time};
    };
    work.failure = StepFailureText;
    work.wentWell = [](const Unit&) { return false; };
    ParallelRun run(options, console, std::move(work));
    return run.Run();
}
