// Soak: 200 consecutive commands through the console front end, in this
// process, against the simulated unit, with a random fault on a random
// command. Flash writes and reads of random sizes and addresses, EDID, LUT,
// gamma table and register transfers both ways, settings and the debug
// line. Each command must end as it should for its fault: the lines it logs,
// its error box, its exit status, within its time limit; a receive file
// holds exactly the bytes (or the whole pieces) it should. At the end no
// descriptor, thread or heap memory may have been added.
//
//   bench_soak [--commands N] [--seed S] [--verbose]
//
// Time limits: the console waits on this process's tick clock. While bytes
// move the clock is real; once the line has been quiet for 1.5 s a wait
// that is still running jumps the clock forward by its length, so a
// 10 s or 512 s limit runs out in a moment of real time and the soak takes
// a few minutes. The clock counts what it skipped, and each command's
// skipped time is checked against the limit its fault must run out.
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
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/run_cli.h"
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

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Hex(uint32_t value, bool prefix) {
    char text[16];
    std::snprintf(text, sizeof text, prefix ? "0x%X" : "%X", value);
    return text;
}

// ---------------------------------------------------------------- the unit's side

enum class Fault { None, NoReply, Late, Split, WrongId, ShortPayload, HangUp, BadCell };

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
    }
    return "?";
}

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
struct Outcome {
    int status = 0;
    std::vector<std::string> lines;          // standard output, line by line
    std::vector<std::string> lastLineOneOf;  // when the last line may be one of these
    std::string errorBox;                    // standard error holds it (empty: standard error empty)
    uint32_t silentLimitMs = 0;              // the wait that must run out (0: none may)
};

struct Command {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> toolLines;  // the command lines the tool sends, in order (for the fault's place)
    std::vector<uint32_t> payloadAfter;  // Set payload bytes sent after each line (0: none)
    std::function<Outcome(Fault, size_t line, uint64_t hangupByte)> expect;
    std::function<std::string(Fault, size_t line)> checkFiles;  // "" when the files are right
    std::function<void(Fault, size_t line)> commit;             // the unit's model after the command
    std::vector<uint32_t> reqPayload;  // Req payload bytes asked for by each line (0: none)
    bool blockReq = false;  // a Req block: a short payload means something
    bool verify = false;    // a flash write with --verify
    uint32_t flashFrom = 0, flashSize = 0;  // a write's range in flash
};

// ---------------------------------------------------------------- the soak

class Soak {
public:
    Soak(uint64_t seed, bool verbose) : m_random(seed), m_verbose(verbose) {
        char folder[] = "/tmp/trmx-soak-XXXXXX";
        m_dir = ::mkdtemp(folder) != nullptr ? folder : "/tmp";
        m_flashPath = m_dir + "/flash.bin";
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

    // Runs one command with or without a fault; true when it ended as it must.
    bool RunOne(bool faults) {
        Command command = Plan();
        const Fault fault = faults && Chance(50) ? PickFault(command) : Fault::None;
        const size_t line = command.toolLines.empty() ? 0 : Pick(0, command.toolLines.size() - 1);
        uint64_t hangupByte = 0;
        std::vector<std::string> simArgs;
        std::unique_ptr<Unit> faulty;
        Unit* unit = m_steady.get();
        if (fault != Fault::None) {
            simArgs = FaultArgs(fault, command, line, &hangupByte);
            static constexpr char kIds[] = {'1', '7', 'C'};
            faulty = StartUnit(kIds[Pick(0, 2)], simArgs);
            if (!faulty) return Report(command, fault, "the simulated unit did not start");
            unit = faulty.get();
        } else if (!m_steady->process->WaitExit(milliseconds(0)).has_value()) {
            // still running: use it
        } else {
            m_steady = StartUnit('1', {});
            unit = m_steady.get();
        }
        m_unit = unit;
        // The plan's arguments name the unit's port and ID now.
        command.args.insert(command.args.begin(), {"--port", unit->process->Path(), "--id", std::string(1, unit->id)});
        for (std::string& arg : command.args) {
            if (const size_t at = arg.find("<ID>"); at != std::string::npos) arg.replace(at, 4, std::string(1, unit->id));
        }
        Outcome expected = command.expect(fault, line, hangupByte);

        std::ostringstream out;
        std::ostringstream err;
        m_clock.Touch();
        const uint64_t skippedBefore = m_clock.Skipped();
        const auto start = Steady::now();
        const int status = RunCli(command.args, out, err);
        const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
        const uint64_t skipped = m_clock.Skipped() - skippedBefore;
        // A send cut off by the hang-up ends at once: no wait runs out.
        if (!expected.lastLineOneOf.empty() && out.str().find("Data send error.") != std::string::npos) {
            expected.silentLimitMs = 0;
        }

        ++m_commands;
        if (fault != Fault::None) ++m_faults[fault];
        std::string problem = Compare(expected, status, out.str(), err.str());
        if (problem.empty()) problem = TimeProblem(expected, skipped, seconds);
        if (problem.empty() && command.checkFiles) problem = command.checkFiles(fault, line);
        if (command.commit) command.commit(fault, line);
        if (fault != Fault::None && command.flashSize > 0) ResyncFlash(command.flashFrom, command.flashSize);
        if (m_verbose) {
            std::printf("%3zu %-40s %-13s line %zu: %s (%.2f s, %llu ms skipped)\n", m_commands, command.name.c_str(),
                        FaultName(fault), line + 1, problem.empty() ? "as expected" : problem.c_str(), seconds,
                        static_cast<unsigned long long>(skipped));
            std::fflush(stdout);
        }
        if (!problem.empty()) {
            return Report(command, fault, problem + "\n  stdout: " + Escape(out.str()) + "\n  stderr: " + Escape(err.str()) +
                                              "\n  status " + std::to_string(status));
        }
        ++m_asExpected;
        return true;
    }

    void PrintTally(const Usage& before, const Usage& middle, const Usage& after, double seconds) const {
        size_t injected = 0;
        std::string kinds;
        for (const auto& [fault, count] : m_faults) {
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
        for (const Fault fault : {Fault::NoReply, Fault::Late, Fault::Split, Fault::WrongId, Fault::ShortPayload,
                                  Fault::HangUp, Fault::BadCell}) {
            m_faults[fault] = 0;
        }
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

    // ------------------------------------------------------------ units

    std::unique_ptr<Unit> StartUnit(char id, std::vector<std::string> faults) {
        auto unit = std::make_unique<Unit>();
        unit->id = id;
        std::vector<std::string> args = {"--id", std::string(1, id), "--flash", m_flashPath};
        args.insert(args.end(), faults.begin(), faults.end());
        unit->process = std::make_unique<SimProcess>(args);
        if (unit->process->Path().empty()) return nullptr;
        return unit;
    }

    Fault PickFault(const Command& command) {
        std::vector<Fault> faults = {Fault::NoReply, Fault::Late, Fault::Split, Fault::WrongId, Fault::HangUp};
        if (command.blockReq || command.verify) faults.push_back(Fault::ShortPayload);
        if (command.verify) faults.push_back(Fault::BadCell);
        return faults[Pick(0, faults.size() - 1)];
    }

    // The simulated unit's switches for `fault` on the tool's line `line`.
    std::vector<std::string> FaultArgs(Fault fault, const Command& command, size_t line, uint64_t* hangupByte) {
        const std::string on = std::to_string(line + 1);
        switch (fault) {
            case Fault::NoReply: return {"--no-reply", "--fault-on", on};
            case Fault::Late: return {"--late-reply", std::to_string(Pick(20, 400)), "--fault-on", on};
            case Fault::Split: return {"--split-reply", std::to_string(Pick(1, 5)), "--fault-on", on};
            case Fault::WrongId: return {"--wrong-id", "--fault-on", on};
            case Fault::ShortPayload: {
                // Of the payload that line asks for, some bytes or none.
                const uint32_t payload = command.reqPayload.empty() ? 1 : command.reqPayload[line];
                return {"--short-payload", std::to_string(Pick(0, payload == 0 ? 0 : payload - 1)), "--fault-on", on};
            }
            case Fault::HangUp: {
                // Somewhere in the line or in the payload behind it.
                uint64_t before = 0;
                for (size_t i = 0; i < line; ++i) before += command.toolLines[i].size() + command.payloadAfter[i];
                *hangupByte = before + Pick(1, command.toolLines[line].size() + command.payloadAfter[line]);
                return {"--hangup-after", std::to_string(*hangupByte)};
            }
            case Fault::BadCell: {
                m_badCell = command.flashFrom + static_cast<uint32_t>(Pick(0, command.flashSize - 1));
                return {"--bad-cell", Hex(m_badCell, false)};
            }
            case Fault::None: break;
        }
        return {};
    }

    // A hang-up at byte `hangupByte` of what the tool sends: in line `line`
    // itself (the unit never reads that line) or in the payload behind it.
    static bool HangsUpInLine(const Command& command, size_t line, uint64_t hangupByte) {
        uint64_t before = 0;
        for (size_t i = 0; i < line; ++i) before += command.toolLines[i].size() + command.payloadAfter[i];
        return hangupByte <= before + command.toolLines[line].size();
    }

    std::string Reply(char id, const std::string& values = {}) const {
        return std::string("@") + id + " 0" + (values.empty() ? "" : " " + values);
    }

    // ------------------------------------------------------------ the plans

    Command Plan() {
        const size_t kind = Pick(0, 99);
        if (kind < 25) return FlashWrite();
        if (kind < 45) return FlashRead();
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

    // What a flash read's pieces log, with `fault` on piece `at` (0: the
    // first); pieces is the count; `whole` collects the pieces the file keeps.
    void ReadLines(Outcome* o, char id, uint32_t pieces, Fault fault, size_t at, bool hangsUpInLine,
                   std::vector<uint32_t>* whole) {
        for (uint32_t k = 0; k < pieces; ++k) {
            o->lines.push_back("Transfer [" + std::to_string(k + 1) + "/" + std::to_string(pieces) + "]");
            if (k == at && (fault == Fault::NoReply || (fault == Fault::HangUp && hangsUpInLine))) {
                o->lines.push_back("Receive error.");
                o->status = 1;
                o->silentLimitMs = kReplyLimitMs;
                return;
            }
            if (k == at && fault == Fault::WrongId) {
                o->lines.push_back(Reply(sim::OtherId(id)));
                o->lines.push_back("Response error.");
                o->status = 1;
                return;
            }
            o->lines.push_back(Reply(id));
            if (k == at && fault == Fault::ShortPayload) {
                // An incomplete piece ends the read: the file keeps the whole pieces before it.
                o->lines.push_back("Receive error.");
                o->status = 1;
                o->silentLimitMs = kPieceLimitMs;
                return;
            }
            o->lines.push_back("Data Received");
            if (whole != nullptr) whole->push_back(k);
        }
    }

    Command FlashWrite() {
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
        c.verify = Chance(40);
        c.flashFrom = address;
        c.flashSize = total;
        c.name = "flash-write " + std::to_string(total) + " at " + Hex(address, false) + (c.verify ? " --verify" : "");
        c.args = {"flash-write", image, "--address", Hex(address, Chance(30))};
        if (c.verify) c.args.push_back("--verify");
        const uint32_t pieces = (total + kPiece - 1) / kPiece;
        c.toolLines = FlashLines('!', address, total);
        for (uint32_t k = 0; k < pieces; ++k) {
            c.payloadAfter.push_back(std::min(kPiece, total - k * kPiece));
            c.reqPayload.push_back(0);
        }
        if (c.verify) {
            for (uint32_t k = 0; k < pieces; ++k) {
                c.toolLines.push_back(FlashLines('?', address, total)[k]);
                c.payloadAfter.push_back(0);
                c.reqPayload.push_back(std::min(kPiece, total - k * kPiece));
            }
        }
        auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
        c.expect = [this, c, pieces, shared](Fault fault, size_t line, uint64_t hangupByte) {
            Outcome o;
            const char id = m_unit->id;
            const bool inLine = fault == Fault::HangUp && HangsUpInLine(c, line, hangupByte);
            for (uint32_t k = 0; k < pieces; ++k) {
                o.lines.push_back("Transfer [" + std::to_string(k + 1) + "/" + std::to_string(pieces) + "]");
                const bool here = k == line;
                if (here && (fault == Fault::NoReply || inLine)) {
                    o.lines.push_back("Receive error.");
                    o.status = 1;
                    o.silentLimitMs = kReplyLimitMs;
                    return o;
                }
                if (here && fault == Fault::WrongId) {
                    o.lines.push_back(Reply(sim::OtherId(id)));
                    o.lines.push_back("Response error.");
                    o.status = 1;
                    return o;
                }
                o.lines.push_back(Reply(id));
                if (here && fault == Fault::HangUp) {
                    // Cut off in the payload: the send fails, or the reply never comes.
                    o.lastLineOneOf = {"Data send error.", "Receive error."};
                    o.status = 1;
                    o.silentLimitMs = kPieceLimitMs;
                    return o;
                }
                o.lines.push_back(Reply(id));
            }
            if (!c.verify) return o;
            const size_t readAt = line >= pieces ? line - pieces : SIZE_MAX;
            ReadLines(&o, id, pieces, fault, readAt, inLine, nullptr);
            if (o.status == 0) {
                if (fault == Fault::BadCell) {
                    o.lines.push_back("differs at offset " + std::to_string(m_badCell - c.flashFrom) + " (0x" +
                                      Hex(m_badCell - c.flashFrom, false) + ")");
                    o.status = 1;
                } else {
                    o.lines.push_back("verified");
                }
            }
            return o;
        };
        c.checkFiles = [this, c, shared](Fault fault, size_t) -> std::string {
            if (fault != Fault::None) return {};  // the unit's flash is read back below
            const std::vector<uint8_t> flash = ReadAll(m_flashPath);
            if (!std::equal(shared->begin(), shared->end(), flash.begin() + c.flashFrom)) return "the flash does not hold the image";
            return {};
        };
        c.commit = [this, c, shared](Fault fault, size_t) {
            if (fault == Fault::None) std::copy(shared->begin(), shared->end(), m_flash.begin() + c.flashFrom);
        };
        return c;
    }

    Command FlashRead() {
        Command c;
        const uint32_t total = FlashSize();
        const uint32_t address = static_cast<uint32_t>(Pick(0, kFlashSize - total));
        const std::string file = Path("read") + ".bin";
        const uint32_t pieces = (total + kPiece - 1) / kPiece;
        c.name = "flash-read " + std::to_string(total) + " at " + Hex(address, false);
        c.args = {"flash-read", file, "--size", std::to_string(total), "--address", Hex(address, Chance(30))};
        c.toolLines = FlashLines('?', address, total);
        c.payloadAfter.assign(c.toolLines.size(), 0);
        for (uint32_t k = 0; k < pieces; ++k) c.reqPayload.push_back(std::min(kPiece, total - k * kPiece));
        c.blockReq = true;
        auto whole = std::make_shared<std::vector<uint32_t>>();
        c.expect = [this, c, pieces, whole](Fault fault, size_t line, uint64_t hangupByte) {
            Outcome o;
            whole->clear();
            const bool inLine = fault == Fault::HangUp && HangsUpInLine(c, line, hangupByte);
            ReadLines(&o, m_unit->id, pieces, fault, line, inLine, whole.get());
            return o;
        };
        c.checkFiles = [this, file, address, total, whole](Fault, size_t) -> std::string {
            std::vector<uint8_t> expected;
            for (uint32_t k : *whole) {
                const uint32_t from = address + k * kPiece;
                const uint32_t size = std::min(kPiece, total - k * kPiece);
                expected.insert(expected.end(), m_flash.begin() + from, m_flash.begin() + from + size);
            }
            return ReadAll(file) == expected ? std::string() : "the receive file does not hold the whole pieces";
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
            c.blockReq = true;
        } else {
            *sent = RandomBytes(size + Pick(0, 40));  // a longer file: its first bytes go
            WriteAll(file, *sent);
            sent->resize(size);
            c.args.insert(c.args.end(), {"--set", "1025=" + file});
            c.payloadAfter = {static_cast<uint32_t>(size)};
        }
        const std::string received = "EDID Received";  // the LUT and gamma pages log it too
        c.expect = [this, c, req, received](Fault fault, size_t line, uint64_t hangupByte) {
            Outcome o;
            const char id = m_unit->id;
            if (fault == Fault::NoReply || (fault == Fault::HangUp && HangsUpInLine(c, line, hangupByte))) {
                o.lines = {"Receive error."};
                o.status = 1;
                o.silentLimitMs = kReplyLimitMs;
            } else if (fault == Fault::WrongId) {
                o.lines = {Reply(sim::OtherId(id))};  // the transfer ends without a further line
            } else if (fault == Fault::HangUp || (req && fault == Fault::ShortPayload)) {
                o.lines = {Reply(id), "Receive error."};
                o.status = 1;
                o.silentLimitMs = kBlockLimitMs;
            } else {
                o.lines = {Reply(id), req ? received : Reply(id)};
            }
            return o;
        };
        c.checkFiles = [this, req, file, key](Fault fault, size_t) -> std::string {
            if (!req) return {};
            std::vector<uint8_t> expected;
            if (PayloadCame(fault)) expected = m_unit->model.tables.at(key);
            return ReadAll(file) == expected ? std::string() : "the receive file is not the table";
        };
        c.commit = [this, req, key, sent](Fault fault, size_t) {
            // A Set payload goes out only after the go-ahead came through.
            if (!req && fault != Fault::NoReply && fault != Fault::HangUp && fault != Fault::WrongId) {
                m_unit->model.tables.at(key) = *sent;
            }
        };
        return c;
    }

    // CPU registers: a value written (Set) or a range read back (Req).
    Command Register() {
        Command c;
        const bool req = Chance(60);
        const uint32_t address = static_cast<uint32_t>(Pick(kFirstRegister, kLastRegister));
        c.args = {"--command", "IR0", "--set", "1045=" + Hex(address, false)};
        if (req) {
            const uint32_t length = static_cast<uint32_t>(Pick(1, 0x2000));  // past the model: the defaults
            const std::string file = Path("registers");
            c.name = "Req IR0 " + std::to_string(length) + " at " + Hex(address, false);
            c.args.insert(c.args.end(), {"--req", "--set", "1047=" + Hex(length, Chance(30)), "--set", "1027=" + file});
            c.toolLines = {"?? IR0 0 0 " + Hex(address, false) + " " + Hex(length, false) + "\r"};
            c.payloadAfter = {0};
            c.reqPayload = {length};
            c.blockReq = true;
            c.expect = [this, c](Fault fault, size_t line, uint64_t hangupByte) {
                Outcome o;
                const char id = m_unit->id;
                if (fault == Fault::NoReply || (fault == Fault::HangUp && HangsUpInLine(c, line, hangupByte))) {
                    o.lines = {"Receive error."};
                    o.status = 1;
                    o.silentLimitMs = kReplyLimitMs;
                } else if (fault == Fault::WrongId) {
                    o.lines = {Reply(sim::OtherId(id))};
                } else if (fault == Fault::ShortPayload) {
                    o.lines = {Reply(id), "Receive error."};
                    o.status = 1;
                    o.silentLimitMs = kBlockLimitMs;
                } else {
                    o.lines = {Reply(id), "Data Received"};
                }
                return o;
            };
            c.checkFiles = [this, file, address, length](Fault fault, size_t) -> std::string {
                std::vector<uint8_t> expected;
                if (PayloadCame(fault)) {
                    for (uint32_t i = 0; i < length; ++i) {
                        const auto stored = m_unit->model.registers.find(address + i);  // (no new entry)
                        expected.push_back(stored != m_unit->model.registers.end()
                                               ? stored->second
                                               : sim::Unit::DefaultRegisterByte(0, address + i));
                    }
                }
                return ReadAll(file) == expected ? std::string() : "the receive file is not the registers";
            };
        } else {
            const uint32_t width = static_cast<uint32_t>(Pick(0, 2));  // 8, 16 or 32 bits
            const uint32_t value = static_cast<uint32_t>(m_random()) & (width == 2 ? 0xFFFFFFFFu : (1u << (8u << width)) - 1u);
            c.name = "Set IR0 " + Hex(value, false) + " at " + Hex(address, false);
            c.args.insert(c.args.end(), {"--set", "1051=#" + std::to_string(width), "--set", "1046=" + Hex(value, false)});
            c.toolLines = {"!? IR0 0 " + std::to_string(width) + " " + Hex(address, false) + " " + Hex(value, false) + "\r"};
            c.payloadAfter = {0};
            c.expect = [this](Fault fault, size_t, uint64_t) { return PlainOutcome(fault, Reply(m_unit->id)); };
            c.commit = [this, address, value, width](Fault fault, size_t) {
                if (fault == Fault::HangUp) return;  // silence: the unit takes it all the same
                for (uint32_t i = 0; i < (1u << width); ++i) m_unit->model.registers.at(address + i) = static_cast<uint8_t>(value >> (8 * i));
            };
        }
        return c;
    }

    // A Req payload came whole: no fault on the line stopped it.
    static bool PayloadCame(Fault fault) {
        return fault != Fault::NoReply && fault != Fault::HangUp && fault != Fault::WrongId &&
               fault != Fault::ShortPayload;
    }

    Outcome PlainOutcome(Fault fault, const std::string& reply) const {
        Outcome o;
        if (fault == Fault::NoReply || fault == Fault::HangUp) {
            o.lines = {"Receive error."};
            o.status = 1;
            o.silentLimitMs = kReplyLimitMs;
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
            c.expect = [this](Fault fault, size_t, uint64_t) { return PlainOutcome(fault, Reply(m_unit->id)); };
            const std::string key = code + " " + std::to_string(channel);
            const std::string stored = std::string(on ? "1 " : "0 ") + value;
            c.commit = [this, key, stored](Fault fault, size_t) {
                if (fault != Fault::HangUp) m_unit->model.settings.at(key) = stored;  // silence: taken all the same
            };
        } else if (which <= 3) {  // Req of the same
            const std::string code = which == 2 ? "I55" : "I58";
            c.name = "Req " + code + " " + std::to_string(channel);
            c.args = {"--command", code, "--req", "--set", "1000=#" + std::to_string(channel)};
            c.toolLines = {"?? " + code + " " + std::to_string(channel) + "\r"};
            const std::string key = code + " " + std::to_string(channel);
            c.expect = [this, key, channel](Fault fault, size_t, uint64_t) {
                return PlainOutcome(fault, Reply(m_unit->id, std::to_string(channel) + " " + m_unit->model.settings.at(key)));
            };
        } else if (which == 4) {
            c.name = "IA1";
            c.args = {"--command", "IA1", Chance(50) ? "--req" : "--quiet"};
            c.toolLines = {"?? IA1\r"};
            c.expect = [this](Fault fault, size_t, uint64_t) {
                return PlainOutcome(fault, Reply(m_unit->id, sim::Unit::kModelName));
            };
        } else {
            // The debug page only sends: whatever the unit answers, or not,
            // nothing is logged. Kana go out in CP932.
            c.name = "debug line";
            const bool kana = Chance(50);
            c.args = {"--command", "debug", "--set", kana ? "1010=!<ID> IXX \xEF\xBE\x83\xEF\xBD\xBD\xEF\xBE\x84" : "1010=?<ID> IA1"};
            c.toolLines = {kana ? "!? IXX \xC3\xBD\xC4\r" : "?? IA1\r"};
            c.expect = [](Fault, size_t, uint64_t) { return Outcome{}; };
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
        return out.size() > 600 ? out.substr(0, 600) + "..." : out;
    }

    static std::string Compare(const Outcome& expected, int status, const std::string& out, const std::string& err) {
        std::vector<std::string> lines = Lines(out);
        if (status != expected.status) {
            return "exit status " + std::to_string(status) + ", expected " + std::to_string(expected.status);
        }
        if (!expected.lastLineOneOf.empty()) {
            if (lines.empty() || std::find(expected.lastLineOneOf.begin(), expected.lastLineOneOf.end(), lines.back()) ==
                                     expected.lastLineOneOf.end()) {
                return "the last line is not one of the failures expected";
            }
            lines.pop_back();
        }
        if (lines != expected.lines) {
            std::string want;
            for (const std::string& line : expected.lines) want += line + " | ";
            return "the log differs; expected: " + Escape(want);
        }
        if (expected.errorBox.empty() ? !err.empty() : err.find(expected.errorBox) == std::string::npos) {
            return "standard error differs";
        }
        return {};
    }

    // The skipped time must be the wait that had to run out, no more; none
    // may run out where the unit answers.
    static std::string TimeProblem(const Outcome& expected, uint64_t skipped, double seconds) {
        const uint64_t realMs = static_cast<uint64_t>(seconds * 1000);
        if (expected.silentLimitMs == 0) {
            return skipped == 0 ? std::string() : "a wait ran out (" + std::to_string(skipped) + " ms skipped)";
        }
        if (skipped + realMs <= expected.silentLimitMs) {
            return "ended before its limit of " + std::to_string(expected.silentLimitMs) + " ms";
        }
        // One slice of a wait past the limit is the most it may overrun.
        if (skipped > expected.silentLimitMs + 100) {
            return "waited " + std::to_string(skipped) + " ms past a limit of " + std::to_string(expected.silentLimitMs);
        }
        return {};
    }

    void ResyncFlash(uint32_t from, uint32_t size) {
        // After a fault the unit's flash holds what it took: the soak's model follows it.
        const std::vector<uint8_t> flash = ReadAll(m_flashPath);
        if (flash.size() == kFlashSize) std::copy(flash.begin() + from, flash.begin() + from + size, m_flash.begin() + from);
    }

    bool Report(const Command& command, Fault fault, const std::string& problem) {
        std::printf("UNEXPECTED: command %zu (%s), fault %s: %s\n", m_commands, command.name.c_str(), FaultName(fault),
                    problem.c_str());
        std::fflush(stdout);
        return false;
    }

    std::mt19937_64 m_random;
    bool m_verbose;
    SoakClock m_clock;
    std::string m_dir;
    std::string m_flashPath;
    std::vector<uint8_t> m_flash;
    std::unique_ptr<Unit> m_steady;
    Unit* m_unit = nullptr;
    uint32_t m_badCell = 0;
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
        for (int i = 0; i < 5; ++i) soak.RunOne(false);
        soak.ResetTally();
        before = Measure();
        for (size_t i = 0; i < commands; ++i) {
            if (i == commands / 2) middle = Measure();
            ok = soak.RunOne(true) && ok;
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
