// Soak: 200 consecutive commands through the console front end, in this
// process, against the simulated unit, with a random fault on a random
// command. Flash writes (with and without --verify, with --retries 0 to 3 or
// the default) and flash reads of random sizes and addresses, EDID, LUT,
// gamma table and register transfers both ways, settings and the debug
// line. The faults: a lost reply, a late or split one, a wrong ID, a short
// payload, a hang-up, a bad flash cell, and the ones that happen once and
// that a flash job's retries are for: a corrupted payload byte, a reset in
// the middle of a piece, a unit that goes quiet for a while, a flash cell
// that fails only once. Each command must end as it should for its fault:
// the lines it logs (a piece tried again after the line is back in step, a
// repair after the verify), what it says on standard error, its exit
// status, within its time limits; the flash holds what the soak's mirror of
// it predicts, a receive file exactly the bytes it should. At the end no
// descriptor, thread or heap memory may have been added.
//
//   bench_soak [--commands N] [--seed S] [--verbose]
//
// A flash job has a fault more often than the other commands (7 in 10
// against 4 in 10), of a kind picked among those that suit it; the last
// commands of a run take any kind that has not come up yet, so that a run
// of 11 commands or more has every kind, whatever the seed.
//
// Time limits: the console waits on this process's tick clock. While bytes
// move the clock is real; once the line has been quiet for 1.5 s a wait
// that is still running jumps the clock forward by its length, so a
// 10 s or 512 s limit runs out in a moment of real time, and so does the
// 2 s a retry waits for a quiet line. The clock counts what it skipped, and
// each command's skipped time is checked against the limits its fault must
// run out and the quiet-line waits its retries take.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/runners/run_cli.h"
#include "link/line_observer.h"
#include "pages/line_page.h"
#include "platform/tick.h"
#include "sim/faults.h"
#include "sim/unit.h"
#include "sim_process.h"

namespace {

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint32_t kFlashSize = 16u * 1024u * 1024u;
constexpr uint32_t kPiece = 262144;
constexpr uint32_t kReplyLimitMs = 10000;
constexpr uint32_t kBlockLimitMs = 60000;
constexpr uint32_t kPieceLimitMs = 512000;
// A flash job's payload read from the unit that brings no byte this long
// fails its piece (the console's --stall-limit, by default).
constexpr uint32_t kStallLimitMs = 10000;
// A retry waits until the line has been quiet this long, then asks IA1 up
// to kResyncAsks times.
constexpr uint32_t kQuietLineMs = 2000;
constexpr uint32_t kResyncAsks = 3;
// The simulated unit's line limit: more bytes without CR get one error reply.
constexpr size_t kUnitLineLimit = 512;
// A --silent-for spell ends well before a retry asks IA1, which is 1.5 s of
// real quiet after the lost line at the soonest (see the clock).
constexpr uint32_t kLongestSilenceMs = 800;
constexpr const char* kProgram = "tr-mx8qn-l_cli: ";

// ---------------------------------------------------------------- the clock

class SoakClock final : public platform::TickClock, public LineObserver {
public:
    static constexpr milliseconds kQuiet{1500};

    SoakClock() : m_origin(Steady::now()) {
        Touch();
        m_previousClock = platform::SetClock(this);
        m_previousObserver = SetLineObserver(this);
    }
    ~SoakClock() override {
        SetLineObserver(m_previousObserver);
        platform::SetClock(m_previousClock);
    }
    SoakClock(const SoakClock&) = delete;
    SoakClock& operator=(const SoakClock&) = delete;

    uint32_t Now() override { return static_cast<uint32_t>(RealMs() + m_warp.load()); }

    void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms) override {
        if (Quiet() < kQuiet) {
            cv.wait_for(lock, std::min<Steady::duration>(milliseconds(ms), kQuiet - Quiet()));
            return;
        }
        // Quiet long enough: the rest of this wait passes at once, unless a
        // byte comes in the moment the monitor thread gets the lock.
        cv.wait_for(lock, std::chrono::microseconds(200));
        if (Quiet() < kQuiet) return;
        m_warp += ms;
        m_skipped += ms;
    }

    void Sleep(uint32_t ms) override {
        // The port's pause before it closes: a moment of it for real.
        const uint32_t real = std::min<uint32_t>(ms, 20);
        std::this_thread::sleep_for(milliseconds(real));
        m_warp += ms - real;
    }

    void OnLineBytes(LineDirection, const uint8_t*, size_t) override { Touch(); }

    void Touch() { m_lastBytes.store(Steady::now().time_since_epoch().count()); }
    // Milliseconds of waits skipped since the clock was made.
    uint64_t Skipped() const { return m_skipped.load(); }

private:
    uint64_t RealMs() const {
        return static_cast<uint64_t>(std::chrono::duration_cast<milliseconds>(Steady::now() - m_origin).count());
    }
    Steady::duration Quiet() const {
        return Steady::now() - Steady::time_point(Steady::duration(m_lastBytes.load()));
    }

    Steady::time_point m_origin;
    std::atomic<Steady::rep> m_lastBytes{0};
    std::atomic<uint64_t> m_warp{0};
    std::atomic<uint64_t> m_skipped{0};
    platform::TickClock* m_previousClock = nullptr;
    LineObserver* m_previousObserver = nullptr;
};

// ---------------------------------------------------------------- usage

struct Usage {
    size_t fds = 0;
    size_t threads = 0;
    size_t rssKiB = 0;
    size_t heapBytes = 0;
};

size_t Entries(const char* folder) {
    size_t count = 0;
    if (DIR* dir = ::opendir(folder)) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') ++count;
        }
        ::closedir(dir);
    }
    return count;
}

Usage Measure() {
    malloc_trim(0);
    Usage usage;
    usage.fds = Entries("/proc/self/fd") - 1;  // the listing's own descriptor
    usage.threads = Entries("/proc/self/task");
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    usage.rssKiB = resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) / 1024;
    usage.heapBytes = mallinfo2().uordblks;
    return usage;
}

// ---------------------------------------------------------------- files

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// `size` bytes of the file at `path` from `from` on (fewer when it is shorter).
std::vector<uint8_t> ReadRange(const std::string& path, uint32_t from, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Hex(uint32_t value, bool prefix) {
    char text[16];
    std::snprintf(text, sizeof text, prefix ? "0x%X" : "%X", value);
    return text;
}

// ---------------------------------------------------------------- faults

enum class Fault {
    None,
    NoReply,
    Late,
    Split,
    WrongId,
    ShortPayload,
    HangUp,
    BadCell,
    CorruptPayload,
    ResetInPayload,
    SilentSpell,
    BadCellOnce,
};

constexpr Fault kFaults[] = {
    Fault::NoReply, Fault::Late,           Fault::Split,          Fault::WrongId,     Fault::ShortPayload, Fault::HangUp,
    Fault::BadCell, Fault::CorruptPayload, Fault::ResetInPayload, Fault::SilentSpell, Fault::BadCellOnce,
};

const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::None: return "none";
        case Fault::NoReply: return "silence";
        case Fault::Late: return "late";
        case Fault::Split: return "split";
        case Fault::WrongId: return "wrong ID";
        case Fault::ShortPayload: return "short payload";
        case Fault::HangUp: return "hang-up";
        case Fault::BadCell: return "bad cell";
        case Fault::CorruptPayload: return "corrupt byte";
        case Fault::ResetInPayload: return "reset in payload";
        case Fault::SilentSpell: return "quiet spell";
        case Fault::BadCellOnce: return "bad cell once";
    }
    return "?";
}

// The faults that hit one command line of the tool's (--fault-on, or the
// line a hang-up falls in); a bad cell hits whatever write covers it.
bool HitsOneLine(Fault fault) {
    return fault != Fault::None && fault != Fault::BadCell && fault != Fault::BadCellOnce;
}

// No reply comes to the line: a lost reply (the command takes effect) or a
// quiet spell (it does not).
bool Unanswered(Fault fault) { return fault == Fault::NoReply || fault == Fault::SilentSpell; }

// A block's payload went across: no fault stopped it before or during it.
bool PayloadCame(Fault fault) {
    return !Unanswered(fault) && fault != Fault::HangUp && fault != Fault::WrongId && fault != Fault::ShortPayload;
}

// One fault as the simulated unit is told it.
struct FaultPlan {
    Fault kind = Fault::None;
    size_t line = 0;          // the tool's command line it hits (0: the first), in the order a run without faults sends them
    uint64_t hangupByte = 0;  // HangUp: the line closes once the unit has read this many bytes
    bool inLine = false;      // HangUp: that byte lies in the command line itself, not in the payload behind it
    // CorruptPayload, ResetInPayload: the payload byte; SilentSpell: its
    // milliseconds; BadCell, BadCellOnce: the flash address.
    uint32_t value = 0;

    // Whether the fault hits the tool's command line number `index` (from 0).
    bool Hits(size_t index) const { return HitsOneLine(kind) && index == line; }
};

uint8_t Inverted(uint8_t byte) { return static_cast<uint8_t>(~byte); }

// `bytes` as the unit stores or sends them with a corrupted payload byte.
std::vector<uint8_t> WithFault(std::vector<uint8_t> bytes, const FaultPlan& fault) {
    if (fault.kind == Fault::CorruptPayload && fault.value < bytes.size()) bytes[fault.value] = Inverted(bytes[fault.value]);
    return bytes;
}

std::string Reply(char id, const std::string& values = {}) {
    return std::string("@") + id + " 0" + (values.empty() ? "" : " " + values);
}

std::string ErrorReply(char id) { return std::string("@") + id + " 1"; }

// ---------------------------------------------------------------- what must come of a command

// Whether standard error reports that the line failed.
enum class FailureReport { Absent, Required, Optional };

struct Expected {
    int status = 0;
    std::vector<std::string> lines;                   // standard output, line by line
    std::vector<std::vector<std::string>> tailOneOf;  // when the last lines may be one of these
    std::vector<std::string> errLines;                // standard error, besides a line failure
    FailureReport lineFailure = FailureReport::Absent;
    std::vector<uint32_t> waitsMs;                    // the time limits that must run out
    uint32_t quietWaits = 0;                          // waits for a quiet line before a retry

    // The command logs `line` once a wait of `limitMs` has run out, and fails.
    void RunsOut(const std::string& line, uint32_t limitMs) {
        lines.push_back(line);
        waitsMs.push_back(limitMs);
        status = 1;
    }
    // The line goes with the hang-up: the wait ends at once, the failure is reported.
    void LosesLine(std::vector<std::string> logged) {
        lines.insert(lines.end(), logged.begin(), logged.end());
        lineFailure = FailureReport::Required;
        status = 1;
    }
};

// ---------------------------------------------------------------- the unit reading bytes as lines

enum class LineReply { Done, Error, ModelName, Unsure };

// How the simulated unit reads bytes as command lines, as far as the soak
// needs it: each CR ends a line, LF is dropped, more than 512 bytes without
// CR get one error reply and are dropped up to their CR, a line for another
// ID gets nothing. So it knows what the rest of a payload after a reset
// answers, and what the bytes after its last CR make of the next line.
class UnitLineModel {
public:
    explicit UnitLineModel(char id) : m_id(id) {}

    // The replies the bytes bring, in order.
    std::vector<LineReply> Read(const uint8_t* bytes, size_t size) {
        std::vector<LineReply> replies;
        for (size_t i = 0; i < size; ++i) ReadByte(bytes[i], &replies);
        return replies;
    }
    std::vector<LineReply> Read(const std::string& text) {
        return Read(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

private:
    void ReadByte(uint8_t byte, std::vector<LineReply>* replies) {
        if (byte == '\n') return;
        if (byte == '\r') {
            if (!m_discarding && !m_pending.empty()) {
                if (const std::optional<LineReply> reply = Classify(m_pending)) replies->push_back(*reply);
            }
            m_pending.clear();
            m_discarding = false;
            return;
        }
        if (m_discarding) return;
        m_pending.push_back(static_cast<char>(byte));
        if (m_pending.size() > kUnitLineLimit) {
            replies->push_back(LineReply::Error);
            m_pending.clear();
            m_discarding = true;
        }
    }

    // Nothing for a line to another unit. A command line to this one is
    // Unsure: random bytes that happen to make one could do anything.
    std::optional<LineReply> Classify(const std::string& line) const {
        if (line == "N") return LineReply::Done;
        if ((line[0] != '!' && line[0] != '?') || line.size() < 2) return LineReply::Error;
        if (line[1] != m_id) return std::nullopt;
        if (line == std::string("?") + m_id + " IA1") return LineReply::ModelName;
        const bool command = line.size() >= 4 && line[2] == ' ' && line[3] != ' ';
        return command ? LineReply::Unsure : LineReply::Error;
    }

    char m_id;
    std::string m_pending;
    bool m_discarding = false;
};

std::string ReplyText(LineReply reply, char id) {
    switch (reply) {
        case LineReply::Done: return Reply(id);
        case LineReply::ModelName: return Reply(id, sim::Unit::kModelName);
        case LineReply::Error:
        case LineReply::Unsure: break;
    }
    return ErrorReply(id);
}

std::string IA1Line(char id) { return std::string("?") + id + " IA1\r"; }

// Whether a reset after `at` bytes of a piece leaves a line the soak can
// predict: the rest of the payload brings error replies only (no go-ahead
// the tool would take for the piece's, no command the unit would carry
// out), and the retry's IA1 behind it gets an error reply, the model name
// or nothing.
bool ResetIsPredictable(const uint8_t* piece, uint32_t size, uint32_t at, char id) {
    UnitLineModel unit(id);
    for (const LineReply reply : unit.Read(piece + at, size - at)) {
        if (reply != LineReply::Error) return false;
    }
    for (const LineReply reply : unit.Read(IA1Line(id))) {
        if (reply == LineReply::Done || reply == LineReply::Unsure) return false;
    }
    return true;
}

// ---------------------------------------------------------------- a flash job, step by step

// A flash job as the console is asked to run it.
struct FlashJob {
    bool write = true;
    uint32_t address = 0;
    uint32_t total = 0;
    std::shared_ptr<const std::vector<uint8_t>> image;  // a write's bytes as they go out
    bool verify = false;
    uint32_t retries = 2;
};

// What a flash job must do with one fault on its line, step by step as the
// console runs it: its pieces; a failed piece tried again once the line is
// back in step, while retries are left; the verify's read-back and its
// repairs, which count against the retries too. It keeps what the flash
// range holds afterwards (for a write) and what the receive file holds (for
// a read).
class FlashJobModel {
public:
    FlashJobModel(const FlashJob& job, const FaultPlan& fault, char id, std::vector<uint8_t> flash)
        : m_job(job), m_fault(fault), m_id(id), m_flash(std::move(flash)), m_retriesLeft(job.retries) {}

    // `args`: the console's arguments, for the command that goes on.
    Expected Run(const std::vector<std::string>& args) {
        m_args = args;
        if (m_job.write) {
            Write();
        } else {
            Read();
        }
        return m_expected;
    }

    const std::vector<uint8_t>& Flash() const { return m_flash; }
    // False once a hang-up has cut a piece's payload off: how much of it landed is not known.
    bool FlashKnown() const { return m_flashKnown; }
    const std::vector<uint8_t>& File() const { return m_file; }

private:
    enum class PieceEnd { Complete, Failed, LineGone };

    uint32_t Pieces() const { return (m_job.total + kPiece - 1) / kPiece; }
    uint32_t Offset(uint32_t piece) const { return (piece - 1) * kPiece; }
    uint32_t Size(uint32_t piece) const { return std::min(kPiece, m_job.total - Offset(piece)); }
    std::string OfPieces(uint32_t piece) const { return std::to_string(piece) + "/" + std::to_string(Pieces()); }
    void Log(std::string line) { m_expected.lines.push_back(std::move(line)); }

    void Write() {
        uint32_t failed = 0;
        if (!Transfer(true, 1, Pieces(), &failed)) return EndedEarly(failed);
        if (m_job.verify) VerifyAndRepair();
    }

    void Read() {
        uint32_t failed = 0;
        if (!Transfer(false, 1, Pieces(), &failed)) EndedEarly(failed);
    }

    // A verify that cannot finish goes on, in the command it prints, by
    // writing the last piece again and verifying everything.
    void VerifyAndRepair() {
        m_comparing = true;
        uint32_t failed = 0;
        if (!Transfer(false, 1, Pieces(), &failed)) return EndedEarly(Pieces());
        while (!m_differing.empty() && m_retriesLeft > 0) {
            const uint32_t piece = m_differing.begin()->first;
            Log("Repair: piece " + OfPieces(piece) + " differs from the image; writing it again");
            --m_retriesLeft;
            m_rewritten.push_back(piece);
            if (!Transfer(true, piece, piece, &failed) || !Transfer(false, piece, piece, &failed)) {
                return EndedEarly(Pieces());
            }
        }
        ReportRepairs();
        if (m_differing.empty()) return Log("verified");
        uint32_t first = UINT32_MAX;
        for (const auto& [piece, offset] : m_differing) first = std::min(first, offset);
        char text[80];
        std::snprintf(text, sizeof text, "differs at offset %u (0x%X)", first, first);
        Log(text);
        m_expected.status = 1;
    }

    void ReportRepairs() {
        std::vector<uint32_t> repaired;
        for (const uint32_t piece : m_rewritten) {
            const bool known = std::find(repaired.begin(), repaired.end(), piece) != repaired.end();
            if (!known && m_differing.count(piece) == 0) repaired.push_back(piece);
        }
        if (repaired.empty()) return;
        std::string pieces;
        for (const uint32_t piece : repaired) {
            if (!pieces.empty()) pieces += ' ';
            pieces += std::to_string(piece);
        }
        Log("repaired: piece" + std::string(repaired.size() > 1 ? "s " : " ") + pieces + " of " + std::to_string(Pieces()));
    }

    // The job ended before its end: it says how to go on from `piece`.
    void EndedEarly(uint32_t piece) {
        m_expected.status = 1;
        std::string command = "  tr-mx8qn-l_cli";
        for (const std::string& arg : m_args) command += " " + arg;
        m_expected.errLines = {std::string(kProgram) + "to go on from piece " + std::to_string(piece) + " of " +
                                   std::to_string(Pieces()) + " (or the same with --resume):",
                               command + " --from-piece " + std::to_string(piece)};
    }

    // Pieces first to last, each tried again after a failure while the
    // transfer's retries last; false with *failed the piece it ended in.
    bool Transfer(bool set, uint32_t first, uint32_t last, uint32_t* failed) {
        m_transferRetries = m_retriesLeft;
        m_transferUsed = 0;
        bool complete = true;
        for (uint32_t piece = first; piece <= last && complete; ++piece) {
            PieceEnd end = Piece(set, piece);
            while (end == PieceEnd::Failed && m_transferUsed < m_transferRetries) {
                const std::string prefix = RetryPrefix(m_transferUsed + 1, piece);
                Log(prefix + "the piece failed; bringing the line back in step");
                if (!Resync(prefix)) break;
                ++m_transferUsed;
                Log(prefix + "sending the piece again");
                end = Piece(set, piece);
            }
            if (end != PieceEnd::Complete) {
                *failed = piece;
                complete = false;
            }
        }
        m_retriesLeft -= std::min(m_retriesLeft, m_transferUsed);
        return complete;
    }

    std::string RetryPrefix(uint32_t retry, uint32_t piece) const {
        return "Retry " + std::to_string(retry) + "/" + std::to_string(m_transferRetries) + " of piece " + OfPieces(piece) + ": ";
    }

    PieceEnd Piece(bool set, uint32_t piece) {
        Log("Transfer [" + OfPieces(piece) + "]");
        const bool hit = m_fault.Hits(m_linesSent++);
        if (hit && Unanswered(m_fault.kind)) return TimedOut(kReplyLimitMs);
        if (hit && m_fault.kind == Fault::HangUp && m_fault.inLine) {
            m_expected.LosesLine({"Receive error."});
            return PieceEnd::LineGone;
        }
        if (hit && m_fault.kind == Fault::WrongId) {
            Log(Reply(sim::OtherId(m_id)));
            Log("Response error.");
            return PieceEnd::Failed;
        }
        Log(Reply(m_id));
        return set ? SendPayload(piece, hit) : ReceivePayload(piece, hit);
    }

    PieceEnd TimedOut(uint32_t limitMs) {
        Log("Receive error.");
        m_expected.waitsMs.push_back(limitMs);
        return PieceEnd::Failed;
    }

    PieceEnd SendPayload(uint32_t piece, bool hit) {
        const uint8_t* bytes = m_job.image->data() + Offset(piece);
        if (hit && m_fault.kind == Fault::HangUp) {
            CutOffInPayload(piece);
            return PieceEnd::LineGone;
        }
        if (hit && m_fault.kind == Fault::ResetInPayload && m_fault.value < Size(piece)) {
            Store(Offset(piece), bytes, m_fault.value, std::nullopt);
            return AfterReset(piece);
        }
        std::optional<uint32_t> corrupted;
        if (hit && m_fault.kind == Fault::CorruptPayload && m_fault.value < Size(piece)) corrupted = m_fault.value;
        Store(Offset(piece), bytes, Size(piece), corrupted);
        Log(Reply(m_id));
        return PieceEnd::Complete;
    }

    // The unit restarted in the piece: the rest of the payload is read as
    // command lines, and the first reply they bring is taken for the piece's.
    PieceEnd AfterReset(uint32_t piece) {
        m_unitLines.emplace(m_id);
        const uint8_t* rest = m_job.image->data() + Offset(piece) + m_fault.value;
        const std::vector<LineReply> replies = m_unitLines->Read(rest, Size(piece) - m_fault.value);
        if (replies.empty()) return TimedOut(kPieceLimitMs);
        Log(ReplyText(replies.front(), m_id));
        return PieceEnd::Failed;
    }

    // A hang-up in the payload: the send fails, or the reply never comes.
    // Either way the piece is not sent again; a send that fails while the
    // port's monitor is slow to notice the line gone starts a retry that
    // ends at its wait for a quiet line.
    void CutOffInPayload(uint32_t piece) {
        m_flashKnown = false;
        m_expected.LosesLine({});
        m_expected.tailOneOf = {{"Receive error."}, {"Data send error."}};
        if (m_transferUsed == m_transferRetries) return;
        const std::string prefix = RetryPrefix(m_transferUsed + 1, piece);
        m_expected.tailOneOf.push_back({"Data send error.", prefix + "the piece failed; bringing the line back in step",
                                        prefix + "waiting for a quiet line",
                                        prefix + "the line is gone; the piece is not sent again"});
    }

    PieceEnd ReceivePayload(uint32_t piece, bool hit) {
        if (hit && m_fault.kind == Fault::ShortPayload) {
            const PieceEnd end = TimedOut(kStallLimitMs);
            Log("The payload stalled: no byte for 10 s.");
            return end;
        }
        std::vector<uint8_t> data(m_flash.begin() + Offset(piece), m_flash.begin() + Offset(piece) + Size(piece));
        if (hit) data = WithFault(std::move(data), m_fault);
        Log("Data Received");
        TakePiece(piece, data);
        return PieceEnd::Complete;
    }

    void TakePiece(uint32_t piece, const std::vector<uint8_t>& data) {
        if (!m_comparing) {
            m_file.insert(m_file.end(), data.begin(), data.end());
            return;
        }
        const uint8_t* image = m_job.image->data() + Offset(piece);
        const auto differs = std::mismatch(data.begin(), data.end(), image).first;
        if (differs == data.end()) {
            m_differing.erase(piece);
        } else {
            m_differing[piece] = Offset(piece) + static_cast<uint32_t>(differs - data.begin());
        }
    }

    std::string AskLine(const std::string& prefix, uint32_t ask) const {
        return prefix + "asking the unit (IA1), " + std::to_string(ask) + " of " + std::to_string(kResyncAsks);
    }

    // Waits for a quiet line, then asks IA1 until a reply from the unit comes.
    bool Resync(const std::string& prefix) {
        Log(prefix + "waiting for a quiet line");
        ++m_expected.quietWaits;
        for (uint32_t ask = 1; ask <= kResyncAsks; ++ask) {
            Log(AskLine(prefix, ask));
            ++m_linesSent;
            if (const std::optional<std::string> reply = AnswerToIA1()) {
                Log(*reply);
                return true;  // every reply the unit gives is from it
            }
            TimedOut(kReplyLimitMs);
        }
        Log(prefix + "the unit does not answer");
        return false;
    }

    // The model name, unless the bytes a reset left behind run into the
    // line: then the error reply, or nothing for a line the unit drops.
    std::optional<std::string> AnswerToIA1() {
        if (!m_unitLines) return Reply(m_id, sim::Unit::kModelName);
        const std::vector<LineReply> replies = m_unitLines->Read(IA1Line(m_id));
        m_unitLines.reset();  // the line's CR leaves nothing behind
        if (replies.empty()) return std::nullopt;
        return ReplyText(replies.front(), m_id);
    }

    void Store(uint32_t offset, const uint8_t* bytes, uint32_t size, std::optional<uint32_t> corrupted) {
        for (uint32_t i = 0; i < size; ++i) {
            uint8_t byte = corrupted == i ? Inverted(bytes[i]) : bytes[i];
            if (BadCellAt(offset + i)) byte = Inverted(byte);
            m_flash[offset + i] = byte;
        }
    }

    // Whether a write of the range's byte `offset` lands inverted.
    bool BadCellAt(uint32_t offset) {
        const bool once = m_fault.kind == Fault::BadCellOnce;
        if ((m_fault.kind != Fault::BadCell && !once) || m_job.address + offset != m_fault.value) return false;
        if (once && m_badCellSpent) return false;
        m_badCellSpent = true;
        return true;
    }

    const FlashJob& m_job;
    const FaultPlan& m_fault;
    char m_id;
    std::vector<uint8_t> m_flash;  // the job's range of flash
    bool m_flashKnown = true;
    std::vector<uint8_t> m_file;   // a read's receive file
    Expected m_expected;
    std::vector<std::string> m_args;
    size_t m_linesSent = 0;
    uint32_t m_retriesLeft;
    uint32_t m_transferRetries = 0;  // what the running transfer may use
    uint32_t m_transferUsed = 0;
    bool m_comparing = false;                  // pieces read go to the verify's comparison
    std::map<uint32_t, uint32_t> m_differing;  // piece -> image offset of its first byte that differs
    std::vector<uint32_t> m_rewritten;         // pieces the repairs wrote again
    bool m_badCellSpent = false;
    std::optional<UnitLineModel> m_unitLines;  // after a reset: what the unit makes of the next line
};

// ---------------------------------------------------------------- the unit's side

constexpr uint32_t kFirstRegister = 0x1000;
constexpr uint32_t kLastRegister = 0x1100;

// What a simulated unit holds besides its flash, as far as the soak uses
// it. Every entry is there from the start, with the unit's defaults, so
// that the soak's own bookkeeping does not grow while it counts memory.
struct UnitModel {
    UnitModel() {
        for (size_t ch = 0; ch < sim::Unit::kChannels; ++ch) {
            const std::string channel = std::to_string(ch);
            tables["IE2 " + channel] = sim::Unit::DefaultEdid(ch);
            tables["IGR " + channel] = sim::Unit::DefaultLut(ch);
            for (const char* code : {"IG0", "IG1", "IG2"}) {
                for (const char* table : {"A", "B", "C"}) {
                    tables[std::string(code) + " " + table + " " + channel] = sim::Unit::DefaultGamma();
                }
            }
            settings["I55 " + channel] = "0 0";
            settings["I58 " + channel] = "0 1.00000000";
        }
        for (uint32_t a = kFirstRegister; a < kLastRegister + 4; ++a) registers[a] = sim::Unit::DefaultRegisterByte(0, a);
    }
    std::map<std::string, std::vector<uint8_t>> tables;  // "IE2 3", "IGR 0", "IG1 B 2"
    std::map<uint32_t, uint8_t> registers;                // CPU address space
    std::map<std::string, std::string> settings;          // "I55 2" -> "1 -300"
};

struct Unit {
    std::unique_ptr<SimProcess> process;
    char id = '1';
    UnitModel model;
};

// One command's plan: its arguments, the lines it sends, and what must come of it.
struct Command {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> toolLines;  // the command lines the tool sends without faults, in order (for the fault's place)
    std::vector<uint32_t> payloadAfter;  // Set payload bytes sent after each line (0: none)
    std::vector<uint32_t> reqPayload;    // Req payload bytes asked for by each line (0: none)
    std::function<Expected(const FaultPlan&)> expect;
    std::function<std::string(const FaultPlan&)> checkFiles;  // "" when the files are right
    std::function<void(const FaultPlan&)> commit;             // the soak's models after the command
    bool flashJob = false;                              // flash-write or flash-read
    bool flashWrite = false;
    bool verify = false;                                // a flash write with --verify
    uint32_t flashFrom = 0, flashSize = 0;              // a write's range in flash
    std::shared_ptr<const std::vector<uint8_t>> image;  // a write's bytes as they go out
};

// What the soak predicts a flash job leaves behind.
struct FlashPrediction {
    std::vector<uint8_t> flash;  // a write's range
    bool flashKnown = true;
    std::vector<uint8_t> file;   // a read's receive file
};

// ---------------------------------------------------------------- the soak

class Soak {
public:
    Soak(uint64_t seed, bool verbose) : m_random(seed), m_verbose(verbose) {
        char folder[] = "/tmp/trmx-soak-XXXXXX";
        m_dir = ::mkdtemp(folder) != nullptr ? folder : "/tmp";
        m_flashPath = m_dir + "/flash.bin";
        // A job that ends early leaves its journal entry here, not in the user's state folder.
        ::setenv("XDG_STATE_HOME", (m_dir + "/state").c_str(), 1);
        for (const Fault fault : kFaults) m_faults[fault] = 0;
    }
    ~Soak() {
        m_steady.reset();
        std::string command = "rm -rf '" + m_dir + "'";
        if (m_dir.rfind("/tmp/trmx-soak-", 0) == 0 && std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "soak: %s left behind\n", m_dir.c_str());
        }
    }

    bool Start() {
        m_steady = StartUnit('1', {});
        if (!m_steady) return false;
        m_flash = ReadAll(m_flashPath);
        return m_flash.size() == kFlashSize;
    }

    // Runs one command with or without a fault; true when it ended as it
    // must. `remaining`: the commands still to run, this one included.
    bool RunOne(bool faults, size_t remaining) {
        const std::optional<Fault> missing = faults ? MissingFault(remaining) : std::nullopt;
        // A flash write with --verify takes every kind of fault.
        Command command = missing ? FlashWrite(true) : Plan();
        FaultPlan fault;
        if (missing) {
            fault.kind = *missing;
        } else if (faults && Chance(command.flashJob ? 70 : 40)) {
            fault.kind = PickFault(command);
        }
        std::unique_ptr<Unit> faulty;
        if (fault.kind != Fault::None) {
            faulty = StartFaultyUnit(command, &fault);
            if (!faulty) return Report(command, fault, "the simulated unit did not start");
        }
        m_unit = faulty ? faulty.get() : SteadyUnit();
        AddressUnit(&command);
        const Expected expected = command.expect(fault);
        const CliRun run = RunTimed(command.args);

        ++m_commands;
        if (fault.kind != Fault::None) ++m_faults[fault.kind];
        const std::string problem = ProblemWith(command, fault, expected, run);
        if (command.commit) command.commit(fault);
        if (m_verbose) {
            std::printf("%3zu %-52s %-16s line %zu: %s (%.2f s, %llu ms skipped)\n", m_commands, command.name.c_str(),
                        FaultName(fault.kind), fault.line + 1, problem.empty() ? "as expected" : problem.c_str(),
                        run.seconds, static_cast<unsigned long long>(run.skipped));
            std::fflush(stdout);
        }
        if (!problem.empty()) {
            return Report(command, fault, problem + "\n  stdout: " + Escape(run.out) + "\n  stderr: " + Escape(run.err) +
                                              "\n  status " + std::to_string(run.status));
        }
        ++m_asExpected;
        return true;
    }

    void PrintTally(const Usage& before, const Usage& middle, const Usage& after, double seconds) const {
        size_t injected = 0;
        std::string kinds;
        for (const Fault fault : kFaults) {
            const size_t count = m_faults.at(fault);
            injected += count;
            kinds += std::string(kinds.empty() ? "" : ", ") + FaultName(fault) + " " + std::to_string(count);
        }
        std::printf("commands            %zu\n", m_commands);
        std::printf("faults injected     %zu (%s)\n", injected, kinds.c_str());
        std::printf("outcomes as expected %zu of %zu\n", m_asExpected, m_commands);
        std::printf("descriptors         %zu -> %zu\n", before.fds, after.fds);
        std::printf("threads             %zu -> %zu\n", before.threads, after.threads);
        std::printf("heap in use         %zu -> %zu -> %zu bytes (start, half-way, end)\n", before.heapBytes,
                    middle.heapBytes, after.heapBytes);
        std::printf("resident            %zu -> %zu -> %zu KiB\n", before.rssKiB, middle.rssKiB, after.rssKiB);
        std::printf("time                %.0f s\n", seconds);
    }

    size_t Commands() const { return m_commands; }
    void ResetTally() {
        m_commands = 0;
        m_asExpected = 0;
        for (auto& [fault, count] : m_faults) count = 0;
    }
    size_t AsExpected() const { return m_asExpected; }

private:
    // ------------------------------------------------------------ random choices

    size_t Pick(size_t low, size_t high) { return std::uniform_int_distribution<size_t>(low, high)(m_random); }
    bool Chance(int percent) { return static_cast<int>(Pick(0, 99)) < percent; }

    std::vector<uint8_t> RandomBytes(size_t size) {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(m_random());
        return bytes;
    }

    uint32_t FlashSize() {
        switch (Pick(0, 3)) {
            case 0: return static_cast<uint32_t>(Pick(1, 4096));
            case 1: return static_cast<uint32_t>(Pick(4097, kPiece));
            case 2: return kPiece * static_cast<uint32_t>(Pick(1, 2)) + static_cast<uint32_t>(Pick(0, 1));
            default: return static_cast<uint32_t>(Pick(kPiece + 1, 3 * kPiece - 1000));
        }
    }

    // --retries N on a flash job half the time or so, else the default 2.
    uint32_t Retries(Command* c) {
        if (!Chance(60)) return 2;
        const uint32_t retries = static_cast<uint32_t>(Pick(0, 3));
        c->args.insert(c->args.end(), {"--retries", std::to_string(retries)});
        c->name += " --retries " + std::to_string(retries);
        return retries;
    }

    // ------------------------------------------------------------ units and faults

    // The unit without faults, started again if a hang-up ended it.
    Unit* SteadyUnit() {
        if (m_steady->process->WaitExit(milliseconds(0)).has_value()) m_steady = StartUnit('1', {});
        return m_steady.get();
    }

    std::unique_ptr<Unit> StartFaultyUnit(const Command& command, FaultPlan* fault) {
        static constexpr char kIds[] = {'1', '7', 'C'};
        const char id = kIds[Pick(0, 2)];
        return StartUnit(id, FaultArgs(command, id, fault));
    }

    // The plan's arguments name the unit's port and ID now.
    void AddressUnit(Command* command) {
        const std::string id(1, m_unit->id);
        command->args.insert(command->args.begin(), {"--port", m_unit->process->Path(), "--id", id});
        for (std::string& arg : command->args) {
            if (const size_t at = arg.find("<ID>"); at != std::string::npos) arg.replace(at, 4, id);
        }
        m_args = command->args;
    }

    struct CliRun {
        int status = 0;
        std::string out;
        std::string err;
        double seconds = 0;
        uint64_t skipped = 0;  // ms of waits the clock skipped
    };

    CliRun RunTimed(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        m_clock.Touch();
        const uint64_t skippedBefore = m_clock.Skipped();
        const auto start = Steady::now();
        CliRun run;
        run.status = RunCli(args, out, err);
        run.seconds = std::chrono::duration<double>(Steady::now() - start).count();
        run.skipped = m_clock.Skipped() - skippedBefore;
        run.out = out.str();
        run.err = err.str();
        return run;
    }

    std::unique_ptr<Unit> StartUnit(char id, std::vector<std::string> faults) {
        auto unit = std::make_unique<Unit>();
        unit->id = id;
        std::vector<std::string> args = {"--id", std::string(1, id), "--flash", m_flashPath};
        args.insert(args.end(), faults.begin(), faults.end());
        unit->process = std::make_unique<SimProcess>(args);
        if (unit->process->Path().empty()) return nullptr;
        return unit;
    }

    // A fault kind that has not come up yet, once only as many commands are
    // left as such kinds: so that every kind comes up in a run.
    std::optional<Fault> MissingFault(size_t remaining) const {
        std::vector<Fault> missing;
        for (const Fault fault : kFaults) {
            if (m_faults.at(fault) == 0) missing.push_back(fault);
        }
        if (missing.empty() || missing.size() < remaining) return std::nullopt;
        return missing.front();
    }

    Fault PickFault(const Command& command) {
        std::vector<Fault> suited;
        for (const Fault fault : kFaults) {
            if (!LinesFor(fault, command).empty()) suited.push_back(fault);
        }
        return suited[Pick(0, suited.size() - 1)];
    }

    static uint32_t ReqPayloadOf(const Command& c, size_t line) { return line < c.reqPayload.size() ? c.reqPayload[line] : 0; }
    static uint32_t PayloadOf(const Command& c, size_t line) { return c.payloadAfter[line] + ReqPayloadOf(c, line); }

    // The tool's lines `fault` can hit in `command`; none when it does not suit it.
    static std::vector<size_t> LinesFor(Fault fault, const Command& c) {
        std::vector<size_t> lines;
        for (size_t i = 0; i < c.toolLines.size(); ++i) {
            bool suits = true;
            switch (fault) {
                case Fault::ShortPayload: suits = ReqPayloadOf(c, i) > 0; break;
                case Fault::CorruptPayload: suits = PayloadOf(c, i) > 0; break;
                case Fault::ResetInPayload: suits = c.flashWrite && c.payloadAfter[i] > 0; break;
                case Fault::BadCellOnce: suits = c.flashWrite; break;
                case Fault::BadCell: suits = c.verify; break;
                default: break;
            }
            if (suits) lines.push_back(i);
        }
        return lines;
    }

    // The simulated unit's switches for `fault` on one of the lines it
    // suits, for a unit with ID `id`; the plan gets the line and the values.
    std::vector<std::string> FaultArgs(const Command& command, char id, FaultPlan* fault) {
        const std::vector<size_t> lines = LinesFor(fault->kind, command);
        fault->line = lines[Pick(0, lines.size() - 1)];
        const std::string on = std::to_string(fault->line + 1);
        const auto valued = [&](const char* option, uint32_t value) {
            fault->value = value;
            return std::vector<std::string>{option, std::to_string(value), "--fault-on", on};
        };
        switch (fault->kind) {
            case Fault::NoReply: return {"--no-reply", "--fault-on", on};
            case Fault::Late: return {"--late-reply", std::to_string(Pick(20, 400)), "--fault-on", on};
            case Fault::Split: return {"--split-reply", std::to_string(Pick(1, 5)), "--fault-on", on};
            case Fault::WrongId: return {"--wrong-id", "--fault-on", on};
            case Fault::ShortPayload:
                // Of the payload that line asks for, some bytes or none.
                return valued("--short-payload", static_cast<uint32_t>(Pick(0, ReqPayloadOf(command, fault->line) - 1)));
            case Fault::CorruptPayload:
                return valued("--corrupt-payload", static_cast<uint32_t>(Pick(0, PayloadOf(command, fault->line) - 1)));
            case Fault::ResetInPayload: return valued("--reset-in-payload", ResetByte(command, fault->line, id));
            case Fault::SilentSpell: return valued("--silent-for", static_cast<uint32_t>(Pick(0, kLongestSilenceMs)));
            case Fault::HangUp: return HangUpArgs(command, fault);
            case Fault::BadCell:
            case Fault::BadCellOnce:
                fault->value = command.flashFrom + static_cast<uint32_t>(Pick(0, command.flashSize - 1));
                return {fault->kind == Fault::BadCell ? "--bad-cell" : "--bad-cell-once", Hex(fault->value, false)};
            case Fault::None: break;
        }
        return {};
    }

    // Somewhere in the line or in the payload behind it.
    std::vector<std::string> HangUpArgs(const Command& command, FaultPlan* fault) {
        uint64_t before = 0;
        for (size_t i = 0; i < fault->line; ++i) before += command.toolLines[i].size() + command.payloadAfter[i];
        const size_t lineSize = command.toolLines[fault->line].size();
        fault->hangupByte = before + Pick(1, lineSize + command.payloadAfter[fault->line]);
        fault->inLine = fault->hangupByte <= before + lineSize;
        return {"--hangup-after", std::to_string(fault->hangupByte)};
    }

    // Where in a flash write's piece (on `line`) the unit restarts: a byte
    // whose rest of the piece the soak can predict (nearly every one is).
    // None (the piece's size: taken whole) when none is found.
    uint32_t ResetByte(const Command& command, size_t line, char id) {
        const uint32_t size = command.payloadAfter[line];
        const uint8_t* piece = command.image->data() + line * kPiece;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto at = static_cast<uint32_t>(Pick(0, size - 1));
            if (ResetIsPredictable(piece, size, at, id)) return at;
        }
        return size;
    }

    // ------------------------------------------------------------ the plans

    Command Plan() {
        const size_t kind = Pick(0, 99);
        if (kind < 30) return FlashWrite(Chance(50));
        if (kind < 50) return FlashRead();
        if (kind < 75) return Table();
        if (kind < 85) return Register();
        return Setting();
    }

    std::string Path(const std::string& name) { return m_dir + "/" + name + std::to_string(m_commands); }

    // The pieces of a transfer of `total` bytes from `address`: their lines.
    std::vector<std::string> FlashLines(char mark, uint32_t address, uint32_t total) {
        std::vector<std::string> lines;
        for (uint32_t offset = 0; offset < total; offset += kPiece) {
            char line[48];
            std::snprintf(line, sizeof line, "%c? IFL %06X %u\r", mark, address + offset, std::min(kPiece, total - offset));
            lines.push_back(line);
        }
        return lines;
    }

    // The lines of a transfer's pieces, with their payloads, after those already planned.
    void AddFlashLines(Command* c, bool set, uint32_t address, uint32_t total) {
        const std::vector<std::string> lines = FlashLines(set ? '!' : '?', address, total);
        for (size_t k = 0; k < lines.size(); ++k) {
            const uint32_t size = std::min<uint32_t>(kPiece, total - static_cast<uint32_t>(k) * kPiece);
            c->toolLines.push_back(lines[k]);
            c->payloadAfter.push_back(set ? size : 0);
            c->reqPayload.push_back(set ? 0 : size);
        }
    }

    std::vector<uint8_t> FlashRange(uint32_t from, uint32_t size) const {
        return std::vector<uint8_t>(m_flash.begin() + from, m_flash.begin() + from + size);
    }

    // A flash job's retries, lines and expectation, from the model of its
    // steps; the prediction returned gets what the job leaves behind.
    std::shared_ptr<FlashPrediction> PlanFlashJob(Command* c, std::shared_ptr<FlashJob> job) {
        c->flashJob = true;
        job->retries = Retries(c);
        AddFlashLines(c, job->write, job->address, job->total);
        if (job->verify) AddFlashLines(c, false, job->address, job->total);
        auto prediction = std::make_shared<FlashPrediction>();
        c->expect = [this, job, prediction](const FaultPlan& fault) {
            FlashJobModel model(*job, fault, m_unit->id, FlashRange(job->address, job->total));
            Expected expected = model.Run(m_args);
            prediction->flash = model.Flash();
            prediction->flashKnown = model.FlashKnown();
            prediction->file = model.File();
            return expected;
        };
        return prediction;
    }

    Command FlashWrite(bool verify) {
        Command c;
        const bool rbf = Chance(20);
        const uint32_t fileSize = std::min(FlashSize(), 3 * kPiece - 8);
        const uint32_t total = fileSize + (rbf ? 4 : 0);
        const uint32_t address = static_cast<uint32_t>(Pick(0, kFlashSize - total));
        const std::string image = Path("image") + (rbf ? ".rbf" : ".bin");
        std::vector<uint8_t> bytes = RandomBytes(fileSize);
        WriteAll(image, bytes);
        if (rbf) {
            const uint8_t prefix[4] = {static_cast<uint8_t>(fileSize >> 24), static_cast<uint8_t>(fileSize >> 16),
                                       static_cast<uint8_t>(fileSize >> 8), static_cast<uint8_t>(fileSize)};
            bytes.insert(bytes.begin(), prefix, prefix + 4);
        }
        c.flashWrite = true;
        c.verify = verify;
        c.flashFrom = address;
        c.flashSize = total;
        c.image = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        c.name = "flash-write " + std::to_string(total) + " at " + Hex(address, false) + (verify ? " --verify" : "");
        c.args = {"flash-write", image, "--address", Hex(address, Chance(30))};
        if (verify) c.args.push_back("--verify");
        auto job = std::make_shared<FlashJob>();
        job->address = address;
        job->total = total;
        job->image = c.image;
        job->verify = verify;
        const std::shared_ptr<const FlashPrediction> prediction = PlanFlashJob(&c, job);
        c.checkFiles = [this, address, total, prediction](const FaultPlan&) -> std::string {
            if (!prediction->flashKnown) return {};  // the unit's flash is read back below
            const std::vector<uint8_t> flash = ReadRange(m_flashPath, address, total);
            const auto [at, ignored] = std::mismatch(prediction->flash.begin(), prediction->flash.end(), flash.begin(), flash.end());
            if (at == prediction->flash.end() && flash.size() == total) return {};
            return "the flash does not hold what it should from offset " +
                   std::to_string(at - prediction->flash.begin()) + " of the write on";
        };
        c.commit = [this, address, total, prediction](const FaultPlan&) {
            if (prediction->flashKnown) {
                std::copy(prediction->flash.begin(), prediction->flash.end(), m_flash.begin() + address);
            } else {
                ResyncFlash(address, total);
            }
        };
        return c;
    }

    Command FlashRead() {
        Command c;
        const uint32_t total = FlashSize();
        const uint32_t address = static_cast<uint32_t>(Pick(0, kFlashSize - total));
        const std::string file = Path("read") + ".bin";
        c.name = "flash-read " + std::to_string(total) + " at " + Hex(address, false);
        c.args = {"flash-read", file, "--size", std::to_string(total), "--address", Hex(address, Chance(30))};
        auto job = std::make_shared<FlashJob>();
        job->write = false;
        job->address = address;
        job->total = total;
        const std::shared_ptr<const FlashPrediction> prediction = PlanFlashJob(&c, job);
        c.checkFiles = [file, prediction](const FaultPlan&) -> std::string {
            return ReadAll(file) == prediction->file ? std::string() : "the receive file does not hold the whole pieces";
        };
        return c;
    }

    // EDID, LUT or gamma table, Set or Req.
    Command Table() {
        Command c;
        const size_t which = Pick(0, 2);
        const int channel = static_cast<int>(Pick(0, 4));
        const bool req = Chance(50);
        std::string code = which == 0 ? "IE2" : which == 1 ? "IGR" : "IG" + std::to_string(Pick(0, 2));
        const char table = static_cast<char>('A' + Pick(0, 2));
        const size_t size = which == 2 ? sim::Unit::kGammaSize : 256;
        std::string key = code + " " + (which == 2 ? std::string(1, table) + " " : "") + std::to_string(channel);
        c.name = std::string(req ? "Req " : "Set ") + key;
        c.args = {"--command", code, "--set", "1000=#" + std::to_string(channel)};
        if (which == 2) c.args.insert(c.args.end(), {"--set", "1018=#" + std::to_string(table - 'A')});
        c.toolLines = {std::string(req ? "?" : "!") + "? " + key + "\r"};
        const std::string file = Path("table");
        auto sent = std::make_shared<std::vector<uint8_t>>();
        if (req) {
            c.args.insert(c.args.end(), {"--req", "--set", "1027=" + file});
            c.payloadAfter = {0};
            c.reqPayload = {static_cast<uint32_t>(size)};
        } else {
            *sent = RandomBytes(size + Pick(0, 40));  // a longer file: its first bytes go
            WriteAll(file, *sent);
            sent->resize(size);
            c.args.insert(c.args.end(), {"--set", "1025=" + file});
            c.payloadAfter = {static_cast<uint32_t>(size)};
            c.reqPayload = {0};
        }
        const std::string received = "EDID Received";  // the LUT and gamma pages log it too
        c.expect = [this, req, received](const FaultPlan& fault) {
            return BlockOutcome(fault, req ? received : Reply(m_unit->id), kBlockLimitMs);
        };
        c.checkFiles = [this, req, file, key](const FaultPlan& fault) -> std::string {
            if (!req) return {};
            std::vector<uint8_t> expected;
            if (PayloadCame(fault.kind)) expected = WithFault(m_unit->model.tables.at(key), fault);
            return ReadAll(file) == expected ? std::string() : "the receive file is not the table";
        };
        c.commit = [this, req, key, sent](const FaultPlan& fault) {
            // A Set payload goes out only after the go-ahead came through.
            if (!req && PayloadCame(fault.kind)) m_unit->model.tables.at(key) = WithFault(*sent, fault);
        };
        return c;
    }

    // A block command's log for `fault`: the go-ahead, then `last` once the
    // payload is across (`payloadLimitMs` for the part after the go-ahead).
    Expected BlockOutcome(const FaultPlan& fault, const std::string& last, uint32_t payloadLimitMs) const {
        Expected o;
        const char id = m_unit->id;
        if (Unanswered(fault.kind)) {
            o.RunsOut("Receive error.", kReplyLimitMs);
        } else if (fault.kind == Fault::HangUp) {
            o.LosesLine(fault.inLine ? std::vector<std::string>{"Receive error."} : std::vector<std::string>{Reply(id), "Receive error."});
        } else if (fault.kind == Fault::WrongId) {
            o.lines = {Reply(sim::OtherId(id))};  // the transfer ends without a further line, refused
            o.status = 1;
        } else if (fault.kind == Fault::ShortPayload) {
            o.lines = {Reply(id)};
            o.RunsOut("Receive error.", payloadLimitMs);
        } else {
            o.lines = {Reply(id), last};
        }
        return o;
    }

    // CPU registers: a value written (Set) or a range read back (Req).
    Command Register() {
        Command c;
        const bool req = Chance(60);
        const uint32_t address = static_cast<uint32_t>(Pick(kFirstRegister, kLastRegister));
        c.args = {"--command", "IR0", "--set", "1045=" + Hex(address, false)};
        c.payloadAfter = {0};
        if (req) {
            const uint32_t length = static_cast<uint32_t>(Pick(1, 0x2000));  // past the model: the defaults
            const std::string file = Path("registers");
            c.name = "Req IR0 " + std::to_string(length) + " at " + Hex(address, false);
            c.args.insert(c.args.end(), {"--req", "--set", "1047=" + Hex(length, Chance(30)), "--set", "1027=" + file});
            c.toolLines = {"?? IR0 0 0 " + Hex(address, false) + " " + Hex(length, false) + "\r"};
            c.reqPayload = {length};
            c.expect = [this](const FaultPlan& fault) { return BlockOutcome(fault, "Data Received", kBlockLimitMs); };
            c.checkFiles = [this, file, address, length](const FaultPlan& fault) -> std::string {
                std::vector<uint8_t> expected;
                if (PayloadCame(fault.kind)) {
                    for (uint32_t i = 0; i < length; ++i) {
                        const auto stored = m_unit->model.registers.find(address + i);  // (no new entry)
                        expected.push_back(stored != m_unit->model.registers.end()
                                               ? stored->second
                                               : sim::Unit::DefaultRegisterByte(0, address + i));
                    }
                }
                return ReadAll(file) == WithFault(expected, fault) ? std::string() : "the receive file is not the registers";
            };
        } else {
            const uint32_t width = static_cast<uint32_t>(Pick(0, 2));  // 8, 16 or 32 bits
            const uint32_t value = static_cast<uint32_t>(m_random()) & (width == 2 ? 0xFFFFFFFFu : (1u << (8u << width)) - 1u);
            c.name = "Set IR0 " + Hex(value, false) + " at " + Hex(address, false);
            c.args.insert(c.args.end(), {"--set", "1051=#" + std::to_string(width), "--set", "1046=" + Hex(value, false)});
            c.toolLines = {"!? IR0 0 " + std::to_string(width) + " " + Hex(address, false) + " " + Hex(value, false) + "\r"};
            c.expect = [this](const FaultPlan& fault) { return PlainOutcome(fault, Reply(m_unit->id)); };
            c.commit = [this, address, value, width](const FaultPlan& fault) {
                if (!TakesEffect(fault.kind)) return;
                for (uint32_t i = 0; i < (1u << width); ++i) m_unit->model.registers.at(address + i) = static_cast<uint8_t>(value >> (8 * i));
            };
        }
        return c;
    }

    // A line the unit carries out: not one cut off by the hang-up, nor one
    // dropped in a quiet spell (a lost reply's line still takes effect).
    static bool TakesEffect(Fault fault) { return fault != Fault::HangUp && fault != Fault::SilentSpell; }

    static Expected PlainOutcome(const FaultPlan& fault, const std::string& reply) {
        Expected o;
        if (Unanswered(fault.kind)) {
            o.RunsOut("Receive error.", kReplyLimitMs);
        } else if (fault.kind == Fault::HangUp) {
            o.LosesLine({"Receive error."});
        } else {
            o.lines = {reply};
        }
        return o;
    }

    // Offset or gain set and asked back, the model name, the line check, a typed line.
    Command Setting() {
        Command c;
        const size_t which = Pick(0, 5);
        const int channel = static_cast<int>(Pick(0, 4));
        const bool on = Chance(50);
        c.payloadAfter = {0};
        if (which <= 1) {  // offset (I55) or gain (I58): Set
            const bool gain = which == 1;
            const std::string code = gain ? "I58" : "I55";
            const int position = gain ? static_cast<int>(Pick(0, 65535)) : static_cast<int>(Pick(0, 4095)) - 2048;
            const std::string value = gain ? GainText(position) : std::to_string(position);
            c.name = "Set " + code + " " + std::to_string(channel) + " " + value;
            c.args = {"--command", code, "--set", "1000=#" + std::to_string(channel), "--set",
                      std::string("1013=#") + (on ? "1" : "0"), "--set", "1016=" + std::to_string(position)};
            c.toolLines = {"!? " + code + " " + std::to_string(channel) + (on ? " 1 " : " 0 ") + value + "\r"};
            c.expect = [this](const FaultPlan& fault) { return PlainOutcome(fault, Reply(m_unit->id)); };
            const std::string key = code + " " + std::to_string(channel);
            const std::string stored = std::string(on ? "1 " : "0 ") + value;
            c.commit = [this, key, stored](const FaultPlan& fault) {
                if (TakesEffect(fault.kind)) m_unit->model.settings.at(key) = stored;
            };
        } else if (which <= 3) {  // Req of the same
            const std::string code = which == 2 ? "I55" : "I58";
            c.name = "Req " + code + " " + std::to_string(channel);
            c.args = {"--command", code, "--req", "--set", "1000=#" + std::to_string(channel)};
            c.toolLines = {"?? " + code + " " + std::to_string(channel) + "\r"};
            const std::string key = code + " " + std::to_string(channel);
            c.expect = [this, key, channel](const FaultPlan& fault) {
                return PlainOutcome(fault, Reply(m_unit->id, std::to_string(channel) + " " + m_unit->model.settings.at(key)));
            };
        } else if (which == 4) {
            c.name = "IA1";
            c.args = {"--command", "IA1", Chance(50) ? "--req" : "--quiet"};
            c.toolLines = {"?? IA1\r"};
            c.expect = [this](const FaultPlan& fault) { return PlainOutcome(fault, Reply(m_unit->id, sim::Unit::kModelName)); };
        } else {
            // The debug page only sends: whatever the unit answers, or not,
            // nothing is logged. Kana go out in CP932. A hang-up may be
            // noticed before the port closes, or not.
            c.name = "debug line";
            const bool kana = Chance(50);
            c.args = {"--command", "debug", "--set", kana ? "1010=!<ID> IXX \xEF\xBE\x83\xEF\xBD\xBD\xEF\xBE\x84" : "1010=?<ID> IA1"};
            c.toolLines = {kana ? "!? IXX \xC3\xBD\xC4\r" : "?? IA1\r"};
            c.expect = [](const FaultPlan& fault) {
                Expected o;
                if (fault.kind == Fault::HangUp) o.lineFailure = FailureReport::Optional;
                return o;
            };
        }
        return c;
    }

    // ------------------------------------------------------------ checks

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    static std::string Escape(const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            if (c == '\n') {
                out += " | ";
            } else if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out.size() > 1500 ? out.substr(0, 1500) + "..." : out;
    }

    static std::string Joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }

    static std::string CompareOut(const Expected& expected, int status, const std::string& out) {
        if (status != expected.status) {
            return "exit status " + std::to_string(status) + ", expected " + std::to_string(expected.status);
        }
        std::vector<std::string> lines = Lines(out);
        if (lines == expected.lines && expected.tailOneOf.empty()) return {};
        for (const std::vector<std::string>& tail : expected.tailOneOf) {
            std::vector<std::string> whole = expected.lines;
            whole.insert(whole.end(), tail.begin(), tail.end());
            if (lines == whole) return {};
        }
        std::string want = Joined(expected.lines);
        for (const std::vector<std::string>& tail : expected.tailOneOf) want += "then one of: " + Joined(tail);
        return "the log differs; expected: " + Escape(want);
    }

    static std::string CompareErr(const Expected& expected, const std::string& err, const std::string& port) {
        std::vector<std::string> lines = Lines(err);
        const std::string failure = std::string(kProgram) + "the line failed: " + port + ": ";
        const auto reported = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(failure, 0) == 0; });
        const bool lineFailure = reported != lines.end();
        if (lineFailure) lines.erase(reported);
        if (lineFailure && expected.lineFailure == FailureReport::Absent) return "standard error reports a line failure";
        if (!lineFailure && expected.lineFailure == FailureReport::Required) return "standard error does not report the line failure";
        if (lines != expected.errLines) return "standard error differs; expected: " + Escape(Joined(expected.errLines));
        return {};
    }

    // The skipped time must be the limits that had to run out and the
    // quiet-line waits of the retries, no more; none may run out where the
    // unit answers.
    static std::string TimeProblem(const Expected& expected, uint64_t skipped, double seconds) {
        const auto realMs = static_cast<uint64_t>(seconds * 1000);
        const uint64_t limits = std::accumulate(expected.waitsMs.begin(), expected.waitsMs.end(), uint64_t{0});
        // One slice of a wait past its limit is the most each may overrun.
        const uint64_t most = limits + uint64_t{expected.quietWaits} * kQuietLineMs +
                              100 * (expected.waitsMs.size() + expected.quietWaits);
        if (most == 0) return skipped == 0 ? std::string() : "a wait ran out (" + std::to_string(skipped) + " ms skipped)";
        if (limits > 0 && skipped + realMs <= limits) return "ended before its limits of " + std::to_string(limits) + " ms";
        if (skipped > most) return "waited " + std::to_string(skipped) + " ms, more than its limits of " + std::to_string(most) + " ms";
        return {};
    }

    std::string ProblemWith(const Command& command, const FaultPlan& fault, const Expected& expected, const CliRun& run) const {
        std::string problem = CompareOut(expected, run.status, run.out);
        if (problem.empty()) problem = CompareErr(expected, run.err, m_unit->process->Path());
        if (problem.empty()) problem = TimeProblem(expected, run.skipped, run.seconds);
        if (problem.empty() && command.checkFiles) problem = command.checkFiles(fault);
        return problem;
    }

    void ResyncFlash(uint32_t from, uint32_t size) {
        // The unit's flash holds what it took: the soak's mirror follows it.
        const std::vector<uint8_t> flash = ReadRange(m_flashPath, from, size);
        if (flash.size() == size) std::copy(flash.begin(), flash.end(), m_flash.begin() + from);
    }

    bool Report(const Command& command, const FaultPlan& fault, const std::string& problem) {
        std::printf("UNEXPECTED: command %zu (%s), fault %s on line %zu: %s\n", m_commands, command.name.c_str(),
                    FaultName(fault.kind), fault.line + 1, problem.c_str());
        std::fflush(stdout);
        return false;
    }

    std::mt19937_64 m_random;
    bool m_verbose;
    SoakClock m_clock;
    std::string m_dir;
    std::string m_flashPath;
    std::vector<uint8_t> m_flash;  // the soak's mirror of the unit's flash
    std::unique_ptr<Unit> m_steady;
    Unit* m_unit = nullptr;
    std::vector<std::string> m_args;  // the running command's
    size_t m_commands = 0;
    size_t m_asExpected = 0;
    std::map<Fault, size_t> m_faults;
};

}  // namespace

int main(int argc, char** argv) {
    size_t commands = 200;
    uint64_t seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--commands" && i + 1 < argc) {
            commands = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--verbose") {
            verbose = true;
        } else {
            std::fprintf(stderr, "usage: bench_soak [--commands N] [--seed S] [--verbose]\n");
            return 2;
        }
    }
    std::printf("soak: %zu commands, seed %llu\n", commands, static_cast<unsigned long long>(seed));
    const auto start = Steady::now();
    bool ok = true;
    Usage before;
    Usage middle;
    Usage after;
    size_t ran = 0;
    size_t expected = 0;
    {
        Soak soak(seed, verbose);
        if (!soak.Start()) {
            std::printf("soak: the simulated unit did not start\n");
            return 2;
        }
        // A few commands first, so that what is made once (the tables of
        // the pages, the code converters) is there before the count.
        for (int i = 0; i < 5; ++i) soak.RunOne(false, 0);
        soak.ResetTally();
        before = Measure();
        for (size_t i = 0; i < commands; ++i) {
            if (i == commands / 2) middle = Measure();
            ok = soak.RunOne(true, commands - i) && ok;
        }
        after = Measure();
        soak.PrintTally(before, middle, after, std::chrono::duration<double>(Steady::now() - start).count());
        ran = soak.Commands();
        expected = soak.AsExpected();
    }
    // The heap settles in the first half (buffers of the streams and the
    // converters reach their size); a leak goes on growing in the second.
    const bool grew = after.fds > before.fds || after.threads > before.threads ||
                      after.heapBytes > middle.heapBytes + 16384;
    std::printf("leaks               %s\n", grew ? "GROWTH" : "none");
    return ok && !grew && ran == expected ? 0 : 1;
}
