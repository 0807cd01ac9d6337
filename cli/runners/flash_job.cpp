/*
 * Refuses a flash job's bad input before a port opens, then runs the job on one port and turns its
 * reports into console output. RunFlashJob copies the options into plain values and hands them to
 * the job with a session and a FlashJobPresenter, which passes the reports on to the frontend, the
 * console streams or the listener. Once the job returns, a stopped one gets its resume command,
 * then lost log lines are counted into the status, and last the record is filed with that status.
 */
#include "cli/runners/flash_job.h"

#include <set>

#include "app/unit_session.h"
#include "cli/presenters/console_reports.h"
#include "cli/presenters/job_records.h"
#include "link/com_ports.h"
#include "platform/files.h"
#include "platform/program.h"
#include "protocol/block_transfer.h"
#include "protocol/flash_transfer.h"
#include "res/control_ids.h"
#include "toolkit/dialog.h"

namespace {

std::string CheckPorts(const std::vector<std::string>& ports) {
    std::set<std::string> seen;
    for (const std::string& port : ports) {
        const std::string device = PortDevice(port);
        if (platform::IsFolder(device)) return port + " is a folder, not a serial device";
        // The same device under two names (COM1 and /dev/ttyS0, a link and its target) is one port.
        if (!seen.insert(CanonicalPath(device)).second) return port + " is given twice";
    }
    return {};
}

// The bytes the job moves, when they can be known before the port opens.
std::optional<uint64_t> JobLength(const CliOptions& options) {
    // A read's length is the size asked for; its file is the target and says nothing about it.
    if (options.job == Job::FlashRead) return options.size;
    const std::optional<uint64_t> size = platform::RegularFileSize(options.file);
    if (!size) return std::nullopt;
    return protocol::ImageLength(options.file, *size);
}

// 0 means there is no piece to check. An unknown length passes too, since no piece count can be
// made from it. With 40 pieces, 40 is within range and 41 is refused.
std::string CheckFromPiece(const CliOptions& options) {
    const std::optional<uint64_t> length = JobLength(options);
    if (options.fromPiece == 0 || !length) return {};
    const uint32_t pieces = protocol::FlashPieceCount(static_cast<uint32_t>(*length));
    if (options.fromPiece > pieces) {
        return "--from-piece " + std::to_string(options.fromPiece) + " is past the last piece (" + std::to_string(pieces) + ")";
    }
    return CheckReceiveFileFor(options.job == Job::FlashWrite, options.file, options.fromPiece);
}

// The command that goes on from `piece`: the one given, on this unit's port,
// starting there.
std::string ResumeCommand(const CliOptions& options, uint32_t piece) {
    std::string command = "tr-mx8qn-l_cli";
    const auto add = [&command](const std::string& word) {
        command += ' ';
        command += platform::ShellWord(word);
    };
    bool portGiven = false;
    // For example, --port COM3 --port COM4 --from-piece 5 --resume, on the unit at COM4 stopped at
    // piece 9, becomes --port COM4 --from-piece 9: the first --port takes this unit's name, the
    // second is dropped, and the old piece goes together with its value.
    for (size_t i = 0; i < options.args.size(); ++i) {
        const std::string& arg = options.args[i];
        if (arg == "--resume") continue;
        const bool valued = arg == "--from-piece" || arg == "--port";
        if (valued) ++i;
        if (arg == "--port" && !portGiven) {
            add("--port");
            add(options.Port());
            portGiven = true;
        }
        if (!valued) add(arg);
    }
    add("--from-piece");
    add(std::to_string(piece));
    return command;
}

// The pointer is borrowed, so `trace` must outlive the job or the session that gets it. Null turns
// tracing off.
LineObserver* TraceObserver(const CliOptions& options, LineTrace& trace) {
    return options.trace == TraceMode::Off ? nullptr : &trace;
}

// Any job other than FlashWrite gets `write` false, so the kind of job must be settled before this
// is called. `sessionOpen` is true when RunFlashJob was given a shared session, whose port is open
// already.
FlashJobValues JobValues(const CliOptions& options, bool sessionOpen, LineObserver* trace) {
    FlashJobValues values;
    values.port = options.Port();
    values.id = options.id;
    values.write = options.job == Job::FlashWrite;
    values.file = options.file;
    values.address = protocol::ParseHex32(options.address);
    values.size = options.size;
    values.verify = options.verify;
    values.retries = options.retries;
    values.fromPiece = options.fromPiece;
    values.resume = options.resume;
    values.stallLimitSeconds = options.stallLimitSeconds;
    values.recipe = options.recipeName;
    values.line = options.recipeLine;
    values.sessionOpen = sessionOpen;
    values.trace = trace;
    return values;
}

// What the flash job reports, as the console says it: its log lines on
// standard output, its progress on the progress line and the status lines,
// its error boxes and its own lines on standard error, its result lines.
class FlashJobPresenter final : public JobListener {
public:
    FlashJobPresenter(ConsoleFrontend& frontend, const ConsoleStreams& console) : m_frontend(frontend), m_console(console) {}

    void OnLogLine(std::string_view bytes) override { m_frontend.AppendLog(bytes); }
    void OnProgress(const toolkit::TransferProgress& reading) override {
        // Copied into the member before its address goes out: the caller's reading may be gone
        // after this call, and OnRepaired needs the last piece total.
        m_reading = reading;
        m_frontend.ShowProgress(&m_reading);
    }
    // Null takes the place of a reading for the frontend but leaves m_reading as it was, so
    // OnRepaired still has its piece count.
    void OnTransferEnded() override { m_frontend.ShowProgress(nullptr); }
    void OnProblem(ProblemKind kind, std::string_view text) override {
        if (kind == ProblemKind::ErrorBox) {
            m_frontend.MessageBox(nullptr, text, toolkit::kAppTitle, toolkit::MB_OK | toolkit::MB_ICONERROR);
        } else {
            Say(text);
        }
    }
    void OnNote(std::string_view text) override { Say(text); }
    void OnOutcome(const protocol::Outcome& outcome) override { m_frontend.Record(outcome); }
    void OnVerify(const std::optional<uint64_t>& difference) override {
        ReportVerify(difference, m_console, m_frontend.Listener());
    }
    // The repairs are said after the verify has read everything back: its
    // reading counts the image's pieces.
    void OnRepaired(const std::vector<uint32_t>& pieces) override {
        // One mended piece, 7 of 40, gives "repaired: piece 7 of 40"; two or more take the plural.
        std::string line = pieces.size() > 1 ? "repaired: pieces " : "repaired: piece ";
        PrintResultLine(m_console, line.append(JoinedNumbers(pieces)).append(" of ").append(std::to_string(m_reading.pieces)));
        m_frontend.Listener().OnRepaired(pieces);
    }
    void OnWritten(uint64_t bytes) override { m_frontend.Listener().OnWritten(bytes); }

private:
    void Say(std::string_view text) { m_console.err << kProgram << text << '\n' << std::flush; }

    ConsoleFrontend& m_frontend;
    const ConsoleStreams& m_console;
    toolkit::TransferProgress m_reading;  // the last, as the progress line shows it
};

// A job that ended early says how to go on.
void SayHowToGoOn(const CliOptions& options, const FlashJobResult& result, const ConsoleStreams& console) {
    // Pieces count from 1, so 0 is free to mean that there is nothing to go on from.
    if (result.stoppedAt == 0) return;
    console.err << kProgram << "to go on from piece " << result.stoppedAt << " of " << result.pieces
                << " (or the same with --resume):\n  " << ResumeCommand(options, result.stoppedAt) << '\n'
                << std::flush;
}

// "" when the record was filed (or none is kept), else why it was lost.
std::string FileRecord(const FlashJobResult& result, int status, const std::string& loss, const ConsoleStreams& console) {
    if (console.records == nullptr || !console.records->Reporting()) return {};
    // The record carries the status and the log loss known before filing. A failure to file it
    // cannot be in it, so that goes back to the caller as text and changes the exit status there.
    JobRecord record = result.RecordFor(status, loss);
    record.end = UtcNow();
    if (console.station != nullptr) record.station = *console.station;
    return console.records->Report(record);
}

}  // namespace

std::string CheckJobInput(const CliOptions& options) {
    // The image is checked before the piece: CheckFromPiece lets a file of unknown size through,
    // so a bad image has to be refused here first.
    if (options.job == Job::FlashWrite) {
        if (std::string reason = CheckImageFile(options.file); !reason.empty()) return reason;
    }
    if (options.job == Job::FlashRead) {
        if (std::string reason = CheckReceiveFile(options.file); !reason.empty()) return reason;
    }
    if (std::string reason = CheckFromPiece(options); !reason.empty()) return reason;
    if (std::string reason = CheckPorts(options.ports); !reason.empty()) return reason;
    return CheckRecordPaths(options);
}

std::string CheckCommandInput(const CliOptions& options) {
    for (const ControlSetting& setting : options.settings) {
        // Without a Req no setting is looked at, and with one just the receive file's.
        if (!options.req || setting.control != res::file_rows::kReceiveFileEdit) continue;
        if (std::string reason = CheckReceiveFile(setting.value); !reason.empty()) return reason;
    }
    return CheckRecordPaths(options);
}

int RunFlashJob(const CliOptions& options, const ConsoleStreams& console, UnitSession* shared) {
    ConsoleFrontend frontend(options, {}, console);
    FlashJobPresenter presenter(frontend, console);
    LineTrace trace = TraceTo(console.err, options.trace);
    UnitSession ownSession;
    const FlashJobValues values = JobValues(options, shared != nullptr, TraceObserver(options, trace));
    // The first argument picks the job's own overload, so this is no recursion. A shared session
    // stays the caller's; ownSession ends with this call.
    const FlashJobResult result = RunFlashJob(values, shared != nullptr ? *shared : ownSession, presenter);
    SayHowToGoOn(options, result, console);
    // A lost log line or record fails the job, whose record says so.
    const std::string& loss = frontend.RecordLoss();
    const int status = StatusWithRecords(result.status, loss, console, frontend.Listener());
    return StatusWithRecords(status, FileRecord(result, status, loss, console), console, frontend.Listener());
}

// Forwards to the overload that takes a port name and an observer, which is null without --trace.
// Units that open at the same time need a LineTrace each.
bool OpenUnitPort(UnitSession& session, const CliOptions& options, LineTrace& trace) {
    return OpenUnitPort(session, options.Port(), TraceObserver(options, trace));
}
