#include "cli/flash_job.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include "app/command_activity.h"
#include "app/unit_session.h"
#include "cli/console_reports.h"
#include "cli/image_comparison.h"
#include "cli/job_records.h"
#include "cli/resume_journal.h"
#include "link/com_ports.h"
#include "link/usb_ports.h"
#include "pages/flash_steps.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/sha256.h"
#include "platform/termination.h"
#include "platform/utf8_path.h"
#include "protocol/flash_transfer.h"
#include "res/control_ids.h"
#include "res/lists.h"
#include "res/texts.h"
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
    if (options.job == Job::FlashRead) return options.size;
    const std::optional<uint64_t> size = platform::RegularFileSize(options.file);
    if (!size) return std::nullopt;
    return protocol::ImageLength(options.file, *size);
}

uint64_t PiecesBefore(uint32_t piece) { return static_cast<uint64_t>(piece - 1) * protocol::kFlashPieceSize; }

// A read that goes on at piece K appends to a file that must hold exactly
// the pieces before it: anything else would leave pieces at wrong offsets.
std::string CheckReceiveFileFor(const CliOptions& options, uint32_t piece) {
    if (options.job != Job::FlashRead || piece <= 1) return {};
    const std::optional<uint64_t> size = platform::RegularFileSize(options.file);
    const uint64_t expected = PiecesBefore(piece);
    if (size && *size == expected) return {};
    return options.file + (size ? " holds " + std::to_string(*size) + " bytes" : std::string(" is no file that holds them")) +
           ", not the " + std::to_string(expected) + " bytes of the pieces before piece " + std::to_string(piece);
}

std::string CheckFromPiece(const CliOptions& options) {
    const std::optional<uint64_t> length = JobLength(options);
    if (options.fromPiece == 0 || !length) return {};
    const uint32_t pieces = protocol::FlashPieceCount(static_cast<uint32_t>(*length));
    if (options.fromPiece > pieces) {
        return "--from-piece " + std::to_string(options.fromPiece) + " is past the last piece (" + std::to_string(pieces) + ")";
    }
    return CheckReceiveFileFor(options, options.fromPiece);
}

// The receive file as the journal knows it: its folder resolved, its own
// name as given. realpath() of the whole name gives the name as typed while
// the file is missing and the resolved one once the read has made it: an
// entry a first run saves under a relative name would never be found again.
std::string ReceiveFileIdentity(const std::string& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(platform::Utf8Path(file), error);
    if (error) return file;
    std::filesystem::path folder = std::filesystem::weakly_canonical(absolute.parent_path(), error);
    if (error) folder = absolute.parent_path();
    const std::u8string identity = (folder / absolute.filename()).u8string();
    return {identity.begin(), identity.end()};
}

const char* JobName(Job job) { return job == Job::FlashWrite ? "flash-write" : "flash-read"; }

// The command that goes on from `piece`: the one given, on this unit's port,
// starting there.
std::string ResumeCommand(const CliOptions& options, uint32_t piece) {
    std::string command = "tr-mx8qn-l_cli";
    const auto add = [&command](const std::string& word) {
        command += ' ';
        command += platform::ShellWord(word);
    };
    bool portGiven = false;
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

}  // namespace

std::string CheckImageFile(const std::string& path) {
    // A file that does not exist or cannot be looked at is the page's to
    // report, as in the window. Anything else that is not a plain file (a
    // FIFO, a device) could hold the program, and the port, for ever.
    const std::optional<uint64_t> size = platform::RegularFileSize(path);
    if (!size && platform::IsFolder(path)) return path + " is a folder, not an image file";
    if (!size && platform::PathExists(path)) return path + " is not a regular file (a FIFO or a device?)";
    if (!size) return {};
    const uint64_t length = protocol::ImageLength(path, *size);
    if (length <= protocol::kFlashImageLimit) return {};
    return path + ": an image of " + std::to_string(length) + " bytes is more than the flash page's " +
           std::to_string(protocol::kFlashImageLimit) + (protocol::HasLengthPrefix(path) ? " (with its 4-byte length)" : "");
}

std::string CheckReceiveFile(const std::string& path) {
    if (platform::RegularFileSize(path) || !platform::PathExists(path)) return {};
    if (platform::IsFolder(path)) return path + " is a folder, not a receive file";
    return path + " is not a regular file (a FIFO or a device?): a receive file is one";
}

std::string CheckJobInput(const CliOptions& options) {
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
        if (!options.req || setting.control != res::file_rows::kReceiveFileEdit) continue;
        if (std::string reason = CheckReceiveFile(setting.value); !reason.empty()) return reason;
    }
    return CheckRecordPaths(options);
}

std::optional<uint64_t> FirstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
    const auto [left, right] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (left == expected.end() && right == actual.end()) return std::nullopt;
    return static_cast<uint64_t>(left - expected.begin());
}

namespace {

// One run of a job on one unit: the write with its verify and repairs, or
// the read; then what it leaves behind (the journal entry, the command that
// goes on, the record).
class FlashJob {
public:
    FlashJob(const CliOptions& options, const ConsoleStreams& console, UnitSession* shared)
        : m_options(options),
          m_console(console),
          m_frontend(options, {}, console),
          m_trace(TraceTo(console.err, options.trace)),
          m_shared(shared != nullptr),
          m_session(shared != nullptr ? *shared : m_ownSession),
          m_retriesLeft(options.retries) {}

    int Run() {
        m_record.start = UtcNow();
        // The job's own front end, on this thread: several jobs may run at once.
        toolkit::Frontend* previous = toolkit::SetThreadFrontend(&m_frontend);
        int status = RunOnSession();
        toolkit::SetThreadFrontend(previous);
        // A shared session's line is reported by whoever owns it.
        if (!m_shared) ReportLineFailure(m_session.LineFailure(), m_console);
        if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
            ReportInterruption(signalNumber, m_options, m_frontend, m_console, m_portHeld);
            status = platform::TerminationStatus(signalNumber);
        }
        LeaveJournal(status);
        // A lost log line or record fails the job, whose record says so.
        status = StatusWithRecords(status, m_frontend.RecordLoss(), m_console, m_frontend.Listener());
        return StatusWithRecords(status, Report(status), m_console, m_frontend.Listener());
    }

private:
    bool Writing() const { return m_options.job == Job::FlashWrite; }
    uint32_t Total() const { return Writing() ? m_imageLength : m_options.size; }
    uint32_t Pieces() const { return protocol::FlashPieceCount(Total()); }

    int RunOnSession() {
        if (!KnownId()) return 2;
        // The image is in memory before the port is opened: a file problem
        // touches no unit.
        if (Writing() && !LoadImage()) return 2;
        MakeJournalKey();
        if (!ChooseFirstPiece()) return 2;
        if (Stopping()) return 2;  // asked to end before the port was opened: it stays closed
        if (!m_shared && !OpenPort()) return 2;
        {
            CommandActivity activity;  // a request to end gives a wait up
            ScopedActivity during(m_session, &activity);
            RunTransfers();
        }
        if (!m_shared) m_session.Close();
        int status = m_frontend.ExitStatus();
        if (status == 0 && m_comparison) {
            ReportRepairs();
            status = ReportVerify(m_comparison->FirstDifference(), m_console, m_frontend.Listener());
        }
        return status;
    }

    void RunTransfers() {
        const protocol::Outcome moved = Writing() ? Write(m_firstPiece, 0) : Read(m_firstPiece);
        // The pieces before the first were done by an earlier run.
        m_piecesDone = moved.Complete() ? Pieces() : moved.EndedEarly() ? moved.piece - 1 : m_firstPiece - 1;
        if (Writing()) m_frontend.Listener().OnWritten(std::min<uint64_t>(PiecesBefore(m_piecesDone + 1), Total()));
        if (!moved.Complete()) {
            m_stoppedAt = moved.EndedEarly() ? moved.piece : 0;
            return;
        }
        if (Writing() && m_options.verify && !Stopping()) VerifyAndRepair();
    }

    // Reads the whole image back and compares it; a piece that differs is
    // written and read again while retries are left.
    void VerifyAndRepair() {
        m_comparison.emplace(m_image.get(), m_imageLength);
        if (!ReadBack(1, 0).Complete()) return Unfinished();
        while (m_comparison->Differs() && m_retriesLeft > 0 && !Stopping()) {
            const uint32_t piece = m_comparison->FirstDifferingPiece();
            m_frontend.AppendLog("Repair: piece " + std::to_string(piece) + "/" + std::to_string(Pieces()) +
                                 " differs from the image; writing it again");
            --m_retriesLeft;
            ++m_retriesUsed;
            m_rewritten.push_back(piece);
            if (!Write(piece, piece).Complete() || !ReadBack(piece, piece).Complete()) return Unfinished();
        }
    }

    // The pieces written again after the verify that now match the image.
    std::vector<uint32_t> Repaired() const {
        std::vector<uint32_t> repaired;
        for (const uint32_t piece : m_rewritten) {
            const bool known = std::find(repaired.begin(), repaired.end(), piece) != repaired.end();
            if (!known && m_comparison && !m_comparison->PieceDiffers(piece)) repaired.push_back(piece);
        }
        return repaired;
    }

    // Which pieces the repairs mended, before the verdict.
    void ReportRepairs() {
        const std::vector<uint32_t> repaired = Repaired();
        if (repaired.empty()) return;
        std::string line = repaired.size() > 1 ? "repaired: pieces " : "repaired: piece ";
        PrintResultLine(m_console, line.append(JoinedNumbers(repaired)).append(" of ").append(std::to_string(Pieces())));
        m_frontend.Listener().OnRepaired(repaired);
    }

    // A verify that could not finish: the write is done, but whether it
    // landed is not known; going on rewrites the last piece and verifies all.
    void Unfinished() {
        m_comparison.reset();
        m_stoppedAt = Pieces();
    }

    protocol::Outcome Write(uint32_t first, uint32_t last) {
        protocol::FlashRequest request = Request(true, first, last);
        request.image = m_image.get();
        return Transfer(request);
    }

    protocol::Outcome ReadBack(uint32_t first, uint32_t last) {
        protocol::FlashRequest request = Request(false, first, last);
        request.sink = &*m_comparison;
        return Transfer(request);
    }

    protocol::Outcome Read(uint32_t first) {
        protocol::ReceiveFile file;
        const bool opened = first > 1 ? file.Continue(m_options.file, PiecesBefore(first)) : file.Open(m_options.file);
        if (!opened) {
            ErrorBox(res::kFlashReceiveFileOpenError);
            return Recorded(protocol::EndedWith(protocol::Ending::FileError));
        }
        protocol::FilePieces pieces(file);
        protocol::FlashRequest request = Request(false, first, 0);
        request.sink = &pieces;
        protocol::Outcome outcome = Transfer(request);
        file.Close();
        if (file.WriteFailed()) {
            ErrorBox(res::kFlashReceiveFileWriteError);
            outcome.ending = protocol::Ending::FileError;
        }
        if (outcome.Complete()) m_readSha256 = platform::Sha256OfFile(m_options.file);
        return outcome;
    }

    protocol::FlashRequest Request(bool set, uint32_t first, uint32_t last) {
        protocol::FlashRequest request;
        request.id = m_options.id;
        request.set = set;
        request.address = protocol::ParseHex32(m_options.address);
        request.total = Total();
        request.firstPiece = first;
        request.lastPiece = last;
        request.retries = m_retriesLeft;
        request.stallLimitMs = m_options.stallLimitSeconds * 1000;
        if (!set) {
            m_piece.resize(protocol::kFlashPieceSize);
            request.buffer = m_piece.data();
        }
        return request;
    }

    // Runs one transfer of a range of pieces on the unit, and notes what it did.
    protocol::Outcome Transfer(const protocol::FlashRequest& request) {
        m_session.ClearReceiveRing();
        const uint32_t last = request.lastPiece == 0 ? Pieces() : request.lastPiece;
        const uint64_t end = std::min<uint64_t>(PiecesBefore(last + 1), request.total);
        const auto bytes = static_cast<uint32_t>(end - PiecesBefore(request.firstPiece));
        protocol::Outcome outcome;
        {
            FrontendFlashSteps steps(m_session, bytes, Pieces(), request.set);
            outcome = protocol::RunFlashTransfer(m_session, m_frontend, request, steps);
        }
        m_retriesLeft -= std::min(m_retriesLeft, outcome.retries);
        m_retriesUsed += outcome.retries;
        return Recorded(outcome);
    }

    protocol::Outcome Recorded(const protocol::Outcome& outcome) {
        m_frontend.Record(outcome);
        return outcome;
    }

    bool Stopping() const { return platform::PendingTermination() != 0; }

    bool KnownId() {
        for (std::string_view entry : res::kIdEntries) {
            if (entry.size() == 1 && entry[0] == m_options.id) return true;
        }
        m_console.err << kProgram << "no such ID: " << OneLine(std::string(1, m_options.id)) << '\n';
        return false;
    }

    bool LoadImage() {
        // Not zero-filled: only the bytes the file fills are ever sent.
        m_image.reset(new uint8_t[protocol::kFlashImageLimit]);
        const protocol::ImageStatus status = protocol::LoadFlashImage(m_options.file, m_image.get(), &m_imageLength);
        if (status != protocol::ImageStatus::Ok) {
            ErrorBox(protocol::ImageStatusText(status));
            return false;
        }
        const uint32_t prefix = protocol::HasLengthPrefix(m_options.file) ? protocol::kLengthPrefixSize : 0;
        m_imageSha256 = platform::Sha256Hex(m_image.get() + prefix, m_imageLength - prefix);
        return true;
    }

    void MakeJournalKey() {
        // As named, not as resolved: a usb: name, or one under /dev/serial/by-id,
        // stays with its adapter when the ttyUSB number behind it changes.
        const std::string& port = m_options.Port();
        m_journalKey.device = port.rfind("usb:", 0) == 0 ? port : PortDevice(port);
        m_journalKey.id = m_options.id;
        m_journalKey.job = JobName(m_options.job);
        m_journalKey.image = Writing() ? m_imageSha256 : ReceiveFileIdentity(m_options.file);
        m_journalKey.length = Total();
        m_journalKey.address = protocol::ParseHex32(m_options.address);
        m_journalKey.pieces = Pieces();
    }

    bool ChooseFirstPiece() {
        m_firstPiece = std::max(m_options.fromPiece, 1u);
        if (!m_options.resume) return true;
        std::string problem;
        const std::optional<uint32_t> piece = m_journal.Find(m_journalKey, &problem);
        if (!piece) {
            m_console.err << kProgram << "--resume: "
                          << (problem.empty() ? "no journal entry for this port, unit ID, " + std::string(Writing() ? "image" : "file") +
                                                    " and address"
                                              : OneLine(problem))
                          << "; nothing sent\n";
            return false;
        }
        if (const std::string reason = CheckReceiveFileFor(m_options, *piece); !reason.empty()) {
            m_console.err << kProgram << "--resume: " << OneLine(reason) << "; nothing sent\n";
            return false;
        }
        m_firstPiece = *piece;
        m_console.err << kProgram << "resuming at piece " << m_firstPiece << " of " << Pieces() << '\n';
        return true;
    }

    bool OpenPort() {
        m_portHeld = OpenUnitPort(m_session, m_options, m_trace);
        if (m_portHeld) return true;
        ErrorBox(res::kCommPortOpenError);
        ReportPortProblem(m_options, m_console);
        return false;
    }

    // A job that ended early leaves where it stopped, and says how to go on;
    // one that completed takes its entry away.
    void LeaveJournal(int status) {
        if (status == 0) return m_journal.Forget(m_journalKey);
        if (m_stoppedAt == 0) return;
        if (const std::string problem = m_journal.Save(m_journalKey, m_stoppedAt); !problem.empty()) {
            m_console.err << kProgram << "the journal: " << OneLine(problem) << '\n';
        }
        m_console.err << kProgram << "to go on from piece " << m_stoppedAt << " of " << Pieces() << " (or the same with --resume):\n  "
                      << ResumeCommand(m_options, m_stoppedAt) << '\n'
                      << std::flush;
    }

    // "" when the record was filed (or none is kept), else why it was lost.
    std::string Report(int status) {
        if (m_console.records == nullptr || !m_console.records->Reporting()) return {};
        JobRecord record = m_record;
        record.end = UtcNow();
        record.port = m_options.Port();
        record.device = PortDevice(m_options.Port());
        record.usb = UsbIdentityOf(record.device);
        record.id = m_options.id;
        record.job = JobName(m_options.job);
        record.recipe = m_options.recipeName;
        record.line = m_options.recipeLine;
        record.image = m_options.file;
        record.length = Total();
        record.sha256 = Writing() ? m_imageSha256 : m_readSha256;
        record.address = protocol::ParseHex32(m_options.address);
        record.piecesDone = m_piecesDone;
        record.piecesTotal = Total() != 0 ? Pieces() : 0;
        record.retries = m_retriesUsed;
        record.repaired = Repaired();
        record.verify = VerifyWord(status);
        if (record.verify == "differs") record.firstDifference = m_comparison->FirstDifference();
        record.exitStatus = status;
        record.failure = Failure(status);
        return m_console.records->Report(record);
    }

    std::string VerifyWord(int status) const {
        if (!m_comparison) return "not run";
        if (m_comparison->Differs()) return "differs";
        return status == 0 ? "verified" : "not run";
    }

    std::string Failure(int status) const {
        const bool differs = m_comparison && m_comparison->Differs();
        return FailureText(status, m_frontend, m_session.LineFailure(),
                           differs ? "verify: the flash differs from the image" : m_frontend.RecordLoss());
    }

    void ErrorBox(std::string_view text) {
        m_frontend.MessageBox(nullptr, text, toolkit::kAppTitle, toolkit::MB_OK | toolkit::MB_ICONERROR);
    }

    const CliOptions& m_options;
    const ConsoleStreams& m_console;
    ConsoleFrontend m_frontend;
    LineTrace m_trace;  // of this job's port, while --trace asks for it
    const bool m_shared;   // the session is open already, and stays open
    bool m_portHeld = m_shared;  // the job had a port open (its own or the shared one)
    UnitSession m_ownSession;
    UnitSession& m_session;
    std::unique_ptr<uint8_t[]> m_image;  // the image as it goes out
    uint32_t m_imageLength = 0;
    std::string m_imageSha256;  // of the image file's bytes
    std::string m_readSha256;   // of a read's file, once it completed
    std::vector<uint8_t> m_piece;  // a piece read back
    std::optional<ImageComparison> m_comparison;  // the verify's, once it has read everything back

    uint32_t m_firstPiece = 1;
    uint32_t m_retriesLeft;
    uint32_t m_retriesUsed = 0;
    uint32_t m_piecesDone = 0;
    uint32_t m_stoppedAt = 0;  // the piece to go on from, after an early end
    std::vector<uint32_t> m_rewritten;  // pieces written again after the verify, in order

    ResumeJournal m_journal;
    JournalKey m_journalKey;
    JobRecord m_record;
};

}  // namespace

int RunFlashJob(const CliOptions& options, const ConsoleStreams& console, UnitSession* shared) {
    FlashJob job(options, console, shared);
    return job.Run();
}

bool OpenUnitPort(UnitSession& session, const CliOptions& options, LineTrace& trace) {
    const int number = ComPortNumber(options.Port());
    const int port = number > 0 ? number : 1;
    const std::string device = number > 0 ? std::string() : options.Port();
    if (options.trace == TraceMode::Off) return session.Open(port, device) == kPortOk;
    // A port takes the line's observer when it opens: with several units at
    // once, each puts its own trace in place for its port's opening only.
    static std::mutex opening;
    const std::lock_guard<std::mutex> hold(opening);
    const ScopedTrace scoped(trace);
    return session.Open(port, device) == kPortOk;
}
