/*
 * Writes one image to several ports at once, with a thread per port, and ends with a table of the
 * results. Each thread runs the single-port job and turns its output, errors, status lines and
 * exit status into events in a shared inbox. The thread that called Run drains the inbox and alone
 * updates the units' results and draws the progress, so the units need no lock. A unit's end event
 * has to be its last, because the loop stops once each unit has a status; then the threads are
 * joined and the summary and exit status follow.
 */
#include "cli/parallel_write.h"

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
#include <sstream>
#include <streambuf>
#include <thread>
#include <vector>

#include "cli/flash_job.h"
#include "cli/progress_line.h"
#include "platform/termination.h"
#include "protocol/outcome.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Tells the run how to treat an event's line. For End the line is the job's exit status as decimal
// text, so one event shape serves all four kinds.
enum class Stream { Out, Err, Status, End };

struct Unit;

// What the units' threads tell the run, in the order they told it.
class Inbox {
public:
    // Called from the units' threads. The lock is released before the wake-up, so the woken run
    // does not at once block on it. Lines pushed by one thread keep their order, which the
    // handling of End relies on.
    void Push(Unit* unit, Stream stream, std::string line) {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_events.push_back({unit, stream, std::move(line)});
        }
        m_arrived.notify_one();
    }
    // What came, waiting at most `wait` for something to.
    template <class Take>
    void Drain(std::chrono::milliseconds wait, Take&& take) {
        // The queue is swapped out under the lock and handled after its release, so slow printing
        // in take does not hold up the units' threads. On a timeout the queue is empty and take is
        // not called, but Step still gets its turn to redraw the block.
        std::deque<Event> events;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_arrived.wait_for(lock, wait, [this] { return !m_events.empty(); });
            events.swap(m_events);
        }
        for (Event& e : events) take(*e.unit, e.stream, e.line);
    }

private:
    struct Event {
        Unit* unit;
        Stream stream;
        std::string line;
    };
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<Event> m_events;
};

// An output stream whose whole lines go to `take`.
class LineBuffer final : public std::streambuf {
public:
    explicit LineBuffer(std::function<void(std::string)> take) : m_take(std::move(take)) {}
    // A last line without a newline is handed on here, so take and all it refers to must still be
    // alive when the buffer is destroyed.
    ~LineBuffer() override {
        if (!m_pending.empty()) m_take(std::move(m_pending));
    }

protected:
    // Collects characters up to a newline, which is not passed on itself: "ab\ncd" gives "ab" and
    // keeps "cd". An empty line is passed on as an empty string. A result other than eof tells the
    // stream that the write succeeded, hence 0 for eof.
    int overflow(int c) override {
        if (c == traits_type::eof()) return 0;
        if (c == '\n') {
            m_take(std::move(m_pending));
            // A moved-from string has an unspecified value, so it is cleared before the next line
            // is collected.
            m_pending.clear();
        } else {
            m_pending.push_back(static_cast<char>(c));
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // Through unsigned char a byte 0xFF becomes 255; as a signed char it would be -1, equal to
        // eof, and be dropped.
        for (std::streamsize i = 0; i < n; ++i) overflow(static_cast<unsigned char>(s[i]));
        return n;
    }

private:
    std::function<void(std::string)> m_take;
    std::string m_pending;
};

// One unit: its port, what it said, how it ended.
struct Unit {
    // The one field the unit's thread reads; it is set before the thread starts and not changed
    // after. The other fields are used by the run's thread alone.
    std::string port;
    std::thread thread;
    std::optional<toolkit::TransferProgress> write;   // the write's last reading
    std::optional<toolkit::TransferProgress> latest;  // the transfer's on the way
    std::string verify = "-";
    std::string repaired;  // the pieces written again after the verify, "3 5"
    std::optional<protocol::Outcome> failure;  // the first run that did not complete
    std::string firstError;                    // the first line on its standard error
    SteadyClock::time_point start;
    SteadyClock::time_point end;
    std::optional<int> status;
};

// The job of one unit, on its own thread: the same job as for one port,
// its streams and status lines going to the run.
void RunUnit(Unit& unit, const CliOptions& options, Inbox& inbox, RunRecords* records) {
    CliOptions one = options;
    one.ports = {unit.port};
    one.progress = ProgressMode::Never;  // the run draws the units' progress
    // Status lines reach the inbox through streams.status; StatusLines writes nothing to a
    // negative descriptor.
    one.statusFd = -1;
    int status = 2;
    {
        LineBuffer outLines([&](std::string line) { inbox.Push(&unit, Stream::Out, std::move(line)); });
        LineBuffer errLines([&](std::string line) { inbox.Push(&unit, Stream::Err, std::move(line)); });
        std::ostream out(&outLines);
        std::ostream err(&errLines);
        ConsoleStreams streams{out, err};
        streams.status = [&](const std::string& line) { inbox.Push(&unit, Stream::Status, line); };
        streams.records = records;
        streams.logPrefix = unit.port + ": ";
        status = RunFlashJob(one, streams);
    }
    // Pushed after the block above has destroyed the two buffers, whose destructors may still push
    // an unfinished last line. Were End pushed sooner, that line could arrive when the run has
    // stopped reading.
    inbox.Push(&unit, Stream::End, std::to_string(status));
}

// Reads "outcome", an ending word, the piece and the number of pieces. The ending is matched
// against EndingWord of the known endings, so writer and reader share one spelling. An unknown
// word or a missing number gives nullopt, and OnStatus then tries the line as progress.
std::optional<protocol::Outcome> ParseOutcome(const std::string& line) {
    std::istringstream in(line);
    std::string word, ending;
    protocol::Outcome outcome;
    if (!(in >> word >> ending >> outcome.piece >> outcome.pieces) || word != "outcome") return std::nullopt;
    for (protocol::Ending e : {protocol::Ending::Complete, protocol::Ending::NotStarted, protocol::Ending::FileError,
                               protocol::Ending::Refused, protocol::Ending::LineFailure}) {
        if (ending == protocol::EndingWord(e)) {
            outcome.ending = e;
            return outcome;
        }
    }
    return std::nullopt;
}

// The fields come in the order StatusLines::OnProgress writes them: "progress 4096 65536 1 4 250
// 1" is 4096 of 65536 done, piece 1 of 4, 250 ms, sending. A missing field gives nullopt.
std::optional<toolkit::TransferProgress> ParseProgress(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    toolkit::TransferProgress p;
    int sending = 0;
    if (!(in >> word >> p.done >> p.total >> p.piece >> p.pieces >> p.elapsedMs >> sending) || word != "progress") {
        return std::nullopt;
    }
    p.sending = sending != 0;
    return p;
}

std::string DescribeVerify(const std::string& line) {
    if (line == "verify verified") return "verified";
    if (line.rfind("verify differs ", 0) == 0) return "differs at " + line.substr(15);
    return "failed";
}

class ParallelRun {
public:
    ParallelRun(const CliOptions& options, const ConsoleStreams& console) : m_options(options), m_console(console) {
        m_block = options.progress == ProgressMode::Always ||
                  (options.progress == ProgressMode::Auto && console.errIsTerminal && options.trace == TraceMode::Off);
        m_blockOnTerminal = m_block && console.errIsTerminal;
        for (const std::string& port : options.ports) {
            // Each Unit is allocated on its own, so the pointers in events and the references held
            // by the threads do not depend on where the vector keeps its elements.
            m_units.push_back(std::make_unique<Unit>());
            m_units.back()->port = port;
        }
    }

    int Run() {
        for (auto& unit : m_units) {
            unit->start = SteadyClock::now();
            unit->thread = std::thread(RunUnit, std::ref(*unit), std::cref(m_options), std::ref(m_inbox), m_console.records);
        }
        DrawBlock();
        while (Running()) Step();
        for (auto& unit : m_units) unit->thread.join();
        EraseBlock();
        // The final draw sets the line count back to 0, so nothing moves up over the finished
        // block and the table comes out below it.
        DrawBlock(true);
        PrintSummary();
        return ExitStatus();
    }

private:
    bool Running() const {
        return std::any_of(m_units.begin(), m_units.end(), [](const auto& u) { return !u->status; });
    }

    void Step() {
        m_inbox.Drain(std::chrono::milliseconds(250), [this](Unit& unit, Stream stream, const std::string& line) {
            switch (stream) {
                case Stream::Out: Print(m_console.out, m_console.outIsTerminal, unit.port + ": " + line); break;
                case Stream::Err: OnError(unit, line); break;
                case Stream::Status: OnStatus(unit, line); break;
                case Stream::End:
                    unit.status = std::stoi(line);
                    unit.end = SteadyClock::now();
                    break;
            }
        });
        if (m_blockOnTerminal && SteadyClock::now() - m_lastDrawn > std::chrono::milliseconds(200)) DrawBlock();
    }

    void OnError(Unit& unit, const std::string& line) {
        if (unit.firstError.empty()) unit.firstError = line;
        Print(m_console.err, m_console.errIsTerminal, unit.port + ": " + line);
    }

    void OnStatus(Unit& unit, const std::string& line) {
        if (line.rfind("verify ", 0) == 0) {
            unit.verify = DescribeVerify(line);
            return;
        }
        if (line.rfind("repaired ", 0) == 0) {
            unit.repaired = line.substr(9);
            return;
        }
        if (const std::optional<protocol::Outcome> outcome = ParseOutcome(line)) {
            if (!outcome->Complete() && !unit.failure) unit.failure = outcome;
            return;
        }
        const std::optional<toolkit::TransferProgress> reading = ParseProgress(line);
        if (!reading) return;
        // The latest reading feeds the progress display, the write's reading the bytes column.
        // After a write with total 4000, a repair with total 1000 fails the test 1000 >= 4000, so
        // the column keeps the count of the whole image.
        unit.latest = reading;
        // The write of the whole image, not a repair of one piece after it.
        if (reading->sending && (!unit.write || reading->total >= unit.write->total)) unit.write = reading;
        if (m_block && !m_blockOnTerminal) m_console.err << unit.port << ": " << ProgressLine::Text(*reading) << '\n' << std::flush;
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
        std::string text;
        // The cursor rests on the line below the block. With three units ESC[3A moves it up to the
        // first line, and each line is cleared before it is rewritten so that a shorter text
        // leaves no remains.
        if (m_blockLines > 0) text += "\033[" + std::to_string(m_blockLines) + "A";
        for (const auto& unit : m_units) text += "\r\033[K" + BlockLine(*unit) + "\n";
        m_console.err << text << std::flush;
        m_blockLines = final ? 0 : m_units.size();
        m_lastDrawn = SteadyClock::now();
    }

    void EraseBlock() {
        if (!m_blockOnTerminal || m_blockLines == 0) return;
        m_console.err << "\033[" << m_blockLines << "A\r\033[J" << std::flush;
        m_blockLines = 0;
    }

    // "failed at piece 2/4 (refused by the unit)", "failed: verify", ...
    static std::string FailureText(const Unit& unit) {
        // Appended, not chained: GCC 12 at -O3 warns of an overlap in a chain of +.
        std::string text = "failed";
        if (unit.failure && unit.failure->EndedEarly()) {
            text.append(" at piece ").append(std::to_string(unit.failure->piece)).append("/");
            return text.append(std::to_string(unit.failure->pieces)).append(" (").append(
                protocol::Describe({unit.failure->ending})).append(")");
        }
        if (unit.failure) return text.append(": ").append(protocol::Describe(*unit.failure));
        // Without a failed outcome, status 1 is put down to the verify if that found a difference,
        // else to the link.
        return text.append(unit.verify.rfind("differs", 0) == 0 ? ": verify" : ": link");
    }

    static std::string Result(const Unit& unit) {
        if (unit.status == 0) return "ok";
        if (*unit.status > 128) return "stopped by " + platform::TerminationName(*unit.status - 128);
        if (*unit.status == 1) return FailureText(unit);
        return "error: " + unit.firstError;
    }

    void PrintSummary() const {
        std::vector<std::vector<std::string>> rows = {{"port", "result", "bytes", "time", "verify"}};
        for (const auto& unit : m_units) {
            char time[32];
            std::snprintf(time, sizeof time, "%.1f s", std::chrono::duration<double>(unit->end - unit->start).count());
            std::string verify = m_options.verify && unit->verify == "-" ? "not run" : unit->verify;
            if (!unit->repaired.empty()) verify += " (repaired " + unit->repaired + ")";
            rows.push_back({unit->port, Result(*unit), std::to_string(unit->write ? unit->write->done : 0), time, verify});
        }
        std::vector<size_t> widths(rows[0].size(), 0);
        for (const auto& row : rows) {
            for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
        }
        for (const auto& row : rows) {
            std::string line;
            for (size_t c = 0; c < row.size(); ++c) {
                line += row[c];
                // Pads to the widest cell plus two: with "COM12" in the column the width is 5, and
                // "port" gets 5 - 4 + 2 = 3 spaces. The last column gets none.
                if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
            }
            m_console.out << line << '\n';
        }
        m_console.out << std::flush;
    }

    int ExitStatus() const {
        // A pending termination signal outranks the units' results. Otherwise the highest status
        // wins: 0, 1 and 2 give 2.
        if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
            return platform::TerminationStatus(signalNumber);
        }
        int status = 0;
        for (const auto& unit : m_units) status = std::max(status, unit->status.value_or(2));
        return status;
    }

    const CliOptions& m_options;
    const ConsoleStreams& m_console;
    std::vector<std::unique_ptr<Unit>> m_units;
    Inbox m_inbox;
    bool m_block = false;
    bool m_blockOnTerminal = false;
    size_t m_blockLines = 0;
    SteadyClock::time_point m_lastDrawn;
};

}  // namespace

int RunParallelWrite(const CliOptions& options, const ConsoleStreams& console) {
    ParallelRun run(options, console);
    return run.Run();
}
