/*
 * Runs this program once more for each port, as a process of its own, and follows them all from a
 * single thread. Each process gets three pipes, for output, errors and status lines, and a process
 * descriptor that shows its end. Step polls these together, hands whole lines to the handlers that
 * print them or update the unit, and passes a termination signal on. A process is reaped only when
 * its three pipes are at their end, so its status is set after its last line. Once each unit has a
 * status, the table is printed and the exit status chosen.
 */
#include "cli/parallel_write.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cli/progress_line.h"
#include "protocol/outcome.h"
#include "platform/termination.h"

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;
// The first number after standard input, output and error. Three uses have to agree on it: the
// --status-fd argument, the target of the dup2 in Start, and the closefrom, which begins one above
// it.
constexpr int kStatusFd = 3;

// One unit: its process, what it said, how it ended.
struct Unit {
    std::string port;
    // Stays -1 if no process was started; the summary then shows "-" for the time and no signal is
    // sent.
    pid_t pid = -1;
    int pidFd = -1;
    // This and the next two become -1 once closed, which takes them out of the poll and lets Step
    // reap the process.
    int outFd = -1;
    int errFd = -1;
    int statusFd = -1;
    std::string outPending, errPending, statusPending;  // partial lines
    std::optional<toolkit::TransferProgress> write;     // the write's last reading
    std::optional<toolkit::TransferProgress> latest;    // the transfer's on the way
    std::string verify = "-";
    std::optional<protocol::Outcome> failure;  // the first run that did not complete, as the unit's process said
    std::string firstError;   // the first line on its standard error
    SteadyClock::time_point start;
    SteadyClock::time_point end;
    std::optional<int> status;
};

// Builds the command line for one port's share of the job. Address, verify and trace are passed on
// just when set, so the child's own defaults apply otherwise. The first element is both the file
// to run and the child's argv[0].
std::vector<std::string> ChildArguments(const CliOptions& options, const std::string& program, const std::string& port) {
    std::vector<std::string> args = {program, "--port", port, "--id", std::string(1, options.id), "flash-write", options.file,
                                     "--quiet", "--status-fd", std::to_string(kStatusFd)};
    if (!options.address.empty()) args.insert(args.end(), {"--address", options.address});
    if (options.verify) args.push_back("--verify");
    if (options.trace != TraceMode::Off) args.push_back(options.trace == TraceMode::All ? "--trace=all" : "--trace");
    return args;
}

bool Start(Unit& unit, const std::vector<std::string>& args) {
    int out[2], err[2], status[2];
    // With close-on-exec no child keeps another unit's pipe ends. A stray write end would hold
    // that pipe open and delay its end of file. The copies made by the dup2 actions below do not
    // carry the flag.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(status, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, status[1], kStatusFd);
    // Closes everything from 4 up in the child, also descriptors opened elsewhere without
    // close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, kStatusFd + 1);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which therefore have to outlive the spawn call.
    // The cast is there for its signature; the strings are not changed.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    unit.start = SteadyClock::now();
    const int spawned = posix_spawn(&unit.pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies of the write ends must go: while one is open, read does not report the
    // end of the pipe, and the unit would never be reaped.
    for (int fd : {out[1], err[1], status[1]}) ::close(fd);
    unit.outFd = out[0];
    unit.errFd = err[0];
    unit.statusFd = status[0];
    if (spawned != 0) {
        unit.pid = -1;
        return false;
    }
    // A process descriptor becomes readable when the process ends, so poll can wait for that
    // together with the pipes.
    unit.pidFd = static_cast<int>(::syscall(SYS_pidfd_open, unit.pid, 0));
    return unit.pidFd >= 0;
}

// "outcome WORD PIECE PIECES", as a unit's process reports each run.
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

// 15 is the length of "verify differs " with its last space, so "verify differs 4096" becomes
// "differs at 4096". FailureText looks for the leading "differs", so a change of wording here has
// to be made there too.
std::string DescribeVerify(const std::string& line) {
    if (line == "verify verified") return "verified";
    if (line.rfind("verify differs ", 0) == 0) return "differs at " + line.substr(15);
    return "failed";
}

// Reads what `fd` has into `pending`; calls `take` for each whole line. False at its end.
template <class Take>
bool ReadLines(int fd, std::string& pending, Take&& take) {
    char buffer[8192];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Nothing to read yet, or an interrupted call, leaves the stream open; another error counts as
    // its end.
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    if (n == 0) {
        if (!pending.empty()) take(pending);
        pending.clear();
        return false;
    }
    pending.append(buffer, static_cast<size_t>(n));
    // One read may bring several lines or part of one: with "ab" pending and "c\nd" read, "abc" is
    // taken and "d" waits for the next call.
    for (size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
        take(pending.substr(0, newline));
        pending.erase(0, newline + 1);
    }
    return true;
}

class ParallelRun {
public:
    ParallelRun(const CliOptions& options, const ConsoleStreams& console) : m_options(options), m_console(console) {
        // Auto shows progress only on a terminal and without trace. Plain progress lines, one per
        // reading, therefore come only with Always and an error stream that is not a terminal.
        m_block = options.progress == ProgressMode::Always ||
                  (options.progress == ProgressMode::Auto && console.errIsTerminal && options.trace == TraceMode::Off);
        m_blockOnTerminal = m_block && console.errIsTerminal;
    }

    int Run(const std::string& program) {
        // All units are in place before the first one starts, since Step and m_ended keep pointers
        // into m_units that a growing vector would break.
        for (const std::string& port : m_options.ports) {
            Unit unit;
            unit.port = port;
            m_units.push_back(unit);
        }
        for (Unit& unit : m_units) {
            if (!Start(unit, ChildArguments(m_options, program, unit.port))) {
                unit.firstError = "cannot start " + program + ": " + std::strerror(errno);
                // With a status set the unit counts as finished: Running and Step pass over it,
                // and the table shows firstError as its result. The other ports go on.
                unit.status = 2;
            }
        }
        DrawBlock();
        while (Running()) Step();
        EraseBlock();
        DrawBlock(true);
        PrintSummary();
        return ExitStatus();
    }

private:
    bool Running() const {
        return std::any_of(m_units.begin(), m_units.end(), [](const Unit& u) { return !u.status; });
    }

    void Step() {
        std::vector<pollfd> fds;
        std::vector<std::pair<Unit*, int>> owners;  // which unit, which stream (0 out, 1 err, 2 status, 3 end)
        for (Unit& unit : m_units) {
            if (unit.status) continue;
            const int streams[] = {unit.outFd, unit.errFd, unit.statusFd, unit.pidFd};
            for (int k = 0; k < 4; ++k) {
                if (streams[k] < 0) continue;
                // The last field, revents, starts at 0, so if poll fails, as when a signal
                // interrupts it, no descriptor is taken for ready.
                fds.push_back({streams[k], POLLIN, 0});
                owners.emplace_back(&unit, k);
            }
        }
        ::poll(fds.data(), fds.size(), 250);
        // Comes right after poll, which returns within 250 ms or when a signal interrupts it, so
        // the children soon hear of the signal.
        ForwardTermination();
        for (size_t i = 0; i < fds.size(); ++i) {
            // Any event will do, not just POLLIN: a pipe whose writers have gone can report
            // POLLHUP alone, and it still has to be read to find its end and close it.
            if (fds[i].revents == 0) continue;
            Unit& unit = *owners[i].first;
            switch (owners[i].second) {
            case 0: Read(unit.outFd, unit.outPending, [&](const std::string& line) { OnLog(unit, line); }); break;
            case 1: Read(unit.errFd, unit.errPending, [&](const std::string& line) { OnError(unit, line); }); break;
            case 2: Read(unit.statusFd, unit.statusPending, [&](const std::string& line) { OnStatus(unit, line); }); break;
            // The process descriptor stays readable until Reap closes it, so a unit can be added
            // here on several passes. The status test in the loop below skips the repeats.
            default: m_ended.push_back(&unit); break;
            }
        }
        // A process that has ended is reaped once its streams are read out.
        for (Unit* unit : m_ended) {
            // The process may end while its pipes still hold text. Setting the status now could
            // end the run before those last lines are read, so the unit waits for a later pass.
            if (unit->status || unit->outFd >= 0 || unit->errFd >= 0 || unit->statusFd >= 0) continue;
            Reap(*unit);
        }
        if (m_blockOnTerminal && SteadyClock::now() - m_lastDrawn > std::chrono::milliseconds(200)) DrawBlock();
    }

    template <class Take>
    void Read(int& fd, std::string& pending, Take&& take) {
        if (!ReadLines(fd, pending, take)) {
            ::close(fd);
            fd = -1;
        }
    }

    void Reap(Unit& unit) {
        int status = 0;
        // The process has already ended, so the wait returns at once. Exit code 1 stays 1; an end
        // by signal 15 becomes 128 + 15 = 143, which Result turns back into the signal's name.
        if (::waitpid(unit.pid, &status, 0) == unit.pid) {
            unit.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else {
            unit.status = 2;
        }
        unit.end = SteadyClock::now();
        ::close(unit.pidFd);
        unit.pidFd = -1;
    }

    void ForwardTermination() {
        const int signalNumber = platform::PendingTermination();
        if (signalNumber == 0 || m_forwarded) return;
        m_forwarded = true;  // a terminal's Ctrl+C reached them too; once more does no harm
        for (const Unit& unit : m_units) {
            // A unit with a status may have been reaped, and its pid may belong to another process
            // by now, so it gets no signal.
            if (!unit.status && unit.pid > 0) ::kill(unit.pid, signalNumber);
        }
    }

    void OnLog(Unit& unit, const std::string& line) {
        Print(m_console.out, m_console.outIsTerminal, unit.port + ": " + line);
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
        if (const std::optional<protocol::Outcome> outcome = ParseOutcome(line)) {
            if (!outcome->Complete() && !unit.failure) unit.failure = outcome;
            return;
        }
        const std::optional<toolkit::TransferProgress> reading = ParseProgress(line);
        if (!reading) return;
        unit.latest = reading;
        // Readings with sending 0 move the unit's progress line but leave this one alone, so the
        // bytes column counts what the write sent.
        if (reading->sending) unit.write = reading;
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
        if (m_blockLines > 0) text += "\033[" + std::to_string(m_blockLines) + "A";
        for (const Unit& unit : m_units) text += "\r\033[K" + BlockLine(unit) + "\n";
        m_console.err << text << std::flush;
        m_blockLines = final ? 0 : m_units.size();
        m_lastDrawn = SteadyClock::now();
    }

    void EraseBlock() {
        if (!m_blockOnTerminal || m_blockLines == 0) return;
        // Leaves the cursor where the block began, with everything below cleared, so the next line
        // printed takes the block's place.
        m_console.err << "\033[" << m_blockLines << "A\r\033[J" << std::flush;
        m_blockLines = 0;
    }

    std::string Result(const Unit& unit) const {
        if (unit.status == 0) return "ok";
        if (*unit.status > 128) return "stopped by " + platform::TerminationName(*unit.status - 128);
        if (*unit.status == 1) return FailureText(unit);
        return "error: " + unit.firstError;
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
        return text.append(unit.verify.rfind("differs", 0) == 0 ? ": verify" : ": link");
    }

    void PrintSummary() const {
        std::vector<std::vector<std::string>> rows = {{"port", "result", "bytes", "time", "verify"}};
        for (const Unit& unit : m_units) {
            char time[32];
            std::snprintf(time, sizeof time, "%.1f s",
                          std::chrono::duration<double>(unit.end - unit.start).count());
            // A "-" means that no verify line arrived; if a verify was asked for, the table says
            // "not run" instead.
            const std::string verify = m_options.verify && unit.verify == "-" ? "not run" : unit.verify;
            rows.push_back({unit.port, Result(unit), std::to_string(unit.write ? unit.write->done : 0),
                            unit.pid > 0 ? time : "-", verify});
        }
        std::vector<size_t> widths(rows[0].size(), 0);
        for (const auto& row : rows) {
            for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
        }
        for (const auto& row : rows) {
            std::string line;
            for (size_t c = 0; c < row.size(); ++c) {
                line += row[c];
                if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
            }
            m_console.out << line << '\n';
        }
        m_console.out << std::flush;
    }

    int ExitStatus() const {
        // A signal to this process decides the exit status even if units ended with other codes of
        // their own.
        if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
            return platform::TerminationStatus(signalNumber);
        }
        int status = 0;
        for (const Unit& unit : m_units) status = std::max(status, unit.status.value_or(2));
        return status;
    }

    const CliOptions& m_options;
    const ConsoleStreams& m_console;
    std::vector<Unit> m_units;
    std::vector<Unit*> m_ended;
    bool m_block = false;
    bool m_blockOnTerminal = false;
    size_t m_blockLines = 0;
    SteadyClock::time_point m_lastDrawn;
    bool m_forwarded = false;
};

}  // namespace

int RunParallelWrite(const CliOptions& options, const std::string& program, const ConsoleStreams& console) {
    ParallelRun run(options, console);
    return run.Run(program);
}
