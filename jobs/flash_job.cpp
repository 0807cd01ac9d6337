#include "jobs/flash_job.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/command_activity.h"
#include "app/unit_session.h"
#include "jobs/image_comparison.h"
#include "jobs/job_texts.h"
#include "jobs/resume_journal.h"
#include "jobs/unit_port.h"
#include "pages/flash_progress.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "platform/termination.h"
#include "platform/utf8_path.h"
#include "protocol/flash_transfer.h"
#include "protocol/log_sink.h"
#include "res/lists.h"
#include "res/texts.h"

namespace {

constexpr const char* kVerifyDiffers = "verify: the flash differs from the image";

uint64_t PiecesBefore(uint32_t piece) { return static_cast<uint64_t>(piece - 1) * protocol::kFlashPieceSize; }

const char* JobName(bool write) { return write ? "flash-write" : "flash-read"; }

bool Stopping() { return platform::PendingTermination() != 0; }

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

// The command's log lines, to the listener.
class ListenerLog final : public LogSink {
public:
    explicit ListenerLog(JobListener& listener) : m_listener(listener) {}
    void AppendLog(std::string_view bytes) override { m_listener.OnLogLine(bytes); }

private:
    JobListener& m_listener;
};

// A request to end gives a wait on the line up.
class StopOnRequest final : public LinkActivity {
public:
    bool OnLinkActivity(uint32_t /*moved*/) override { return !Stopping(); }
};

// The transfer's steps as the listener hears them: its readings on the
// wire (the flash page's own progress model), its retries; it ends on a
// request to end, and a port over the network whose line is gone connects
// again.
class ListenerFlashSteps final : public protocol::FlashSteps {
public:
    ListenerFlashSteps(PortLink& link, uint32_t total, uint32_t pieces, bool sending, JobListener& listener,
                       std::optional<toolkit::TransferProgress>& lastReading)
        : m_link(link),
          m_listener(listener),
          m_lastReading(lastReading),
          m_progress(link, total, pieces, sending, [this](const toolkit::TransferProgress* reading) { Show(reading); }) {}
    void StartPiece(uint32_t piece) override { m_progress.StartPiece(piece); }
    void BeginPayload() override { m_progress.BeginPayload(); }
    void EndPayload() override { m_progress.EndPayload(); }
    bool Stopping() override { return ::Stopping(); }
    void Retrying(uint32_t piece, uint32_t retry) override { m_listener.OnRetry(piece, retry); }
    bool CanReconnect() override { return m_link.CanReconnect(); }
    bool Reconnect(std::string* problem) override { return m_link.Reconnect(problem) == kPortOk; }

private:
    void Show(const toolkit::TransferProgress* reading) {
        if (reading == nullptr) return m_listener.OnTransferEnded();
        m_lastReading = *reading;
        m_listener.OnProgress(*reading);
    }

    PortLink& m_link;
    JobListener& m_listener;
    std::optional<toolkit::TransferProgress>& m_lastReading;
    FlashProgress m_progress;
};

// One run of the job on one unit: the write with its verify and repairs, or
// the read; then what it leaves behind (the journal entry, the record).
class FlashJob {
public:
    FlashJob(const FlashJobValues& values, UnitSession& session, JobListener& listener)
        : m_values(values),
          m_session(session),
          m_listener(listener),
          m_log(listener),
          m_portHeld(values.sessionOpen),
          m_retriesLeft(values.retries),
          m_journal(values.journalFolder) {}

    FlashJobResult Run() {
        const std::string start = UtcNow();
        int status = RunOnSession();
        // A shared session's line is reported by whoever owns it.
        if (!m_values.sessionOpen) Refusal(LineFailureText(m_session.LineFailure()));
        if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
            Refusal(InterruptionText(signalNumber, m_lastReading, m_values.write ? std::string() : m_values.file, m_portHeld));
            status = platform::TerminationStatus(signalNumber);
        }
        LeaveJournal(status);
        return Result(start, status);
    }

private:
    uint32_t Total() const { return m_values.write ? m_imageLength : m_values.size; }
    uint32_t Pieces() const { return protocol::FlashPieceCount(Total()); }

    int RunOnSession() {
        if (!KnownId()) return 2;
        // The image is in memory before the port is opened: a file problem
        // touches no unit.
        if (m_values.write && !LoadImage()) return 2;
        MakeJournalKey();
        if (!ChooseFirstPiece()) return 2;
        if (Stopping()) return 2;  // asked to end before the port was opened: it stays closed
        if (!m_values.sessionOpen && !OpenPort()) return 2;
        {
            StopOnRequest activity;
            ScopedActivity during(m_session, &activity);
            RunTransfers();
        }
        if (!m_values.sessionOpen) m_session.Close();
        const int status = m_tally.ExitStatus();
        if (status != 0 || !m_comparison) return status;
        if (const std::vector<uint32_t> repaired = Repaired(); !repaired.empty()) m_listener.OnRepaired(repaired);
        const std::optional<uint64_t> difference = m_comparison->FirstDifference();
        m_listener.OnVerify(difference);
        return difference ? 1 : 0;
    }

    void RunTransfers() {
        const protocol::Outcome moved = m_values.write ? Write(m_firstPiece, 0) : Read(m_firstPiece);
        // The pieces before the first were done by an earlier run.
        m_piecesDone = moved.Complete() ? Pieces() : moved.EndedEarly() ? moved.piece - 1 : m_firstPiece - 1;
        if (m_values.write) m_listener.OnWritten(std::min<uint64_t>(PiecesBefore(m_piecesDone + 1), Total()));
        if (!moved.Complete()) {
            m_stoppedAt = moved.EndedEarly() ? moved.piece : 0;
            return;
        }
        if (m_values.write && m_values.verify && !Stopping()) VerifyAndRepair();
    }

    // Reads the whole image back and compares it; a piece that differs is
    // written and read again while retries are left.
    void VerifyAndRepair() {
        m_comparison.emplace(m_image.get(), m_imageLength);
        if (!ReadBack(1, 0).Complete()) return Unfinished();
        while (m_comparison->Differs() && m_retriesLeft > 0 && !Stopping()) {
            const uint32_t piece = m_comparison->FirstDifferingPiece();
            m_log.AppendLog("Repair: piece " + std::to_string(piece) + "/" + std::to_string(Pieces()) +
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
        const bool opened = first > 1 ? file.Continue(m_values.file, PiecesBefore(first)) : file.Open(m_values.file);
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
        if (outcome.Complete()) m_readSha256 = platform::Sha256OfFile(m_values.file);
        return outcome;
    }

    protocol::FlashRequest Request(bool set, uint32_t first, uint32_t last) {
        protocol::FlashRequest request;
        request.id = m_values.id;
        request.set = set;
        request.address = m_values.address;
        request.total = Total();
        request.firstPiece = first;
        request.lastPiece = last;
        request.retries = m_retriesLeft;
        request.stallLimitMs = m_values.stallLimitSeconds * 1000;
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
            ListenerFlashSteps steps(m_session, bytes, Pieces(), request.set, m_listener, m_lastReading);
            outcome = protocol::RunFlashTransfer(m_session, m_log, request, steps);
        }
        m_retriesLeft -= std::min(m_retriesLeft, outcome.retries);
        m_retriesUsed += outcome.retries;
        m_reconnects += outcome.reconnects;
        return Recorded(outcome);
    }

    protocol::Outcome Recorded(const protocol::Outcome& outcome) {
        m_tally.Record(outcome);
        m_listener.OnOutcome(outcome);
        return outcome;
    }

    bool KnownId() {
        for (std::string_view entry : res::kIdEntries) {
            if (entry.size() == 1 && entry[0] == m_values.id) return true;
        }
        Refusal("no such ID: " + OneLine(std::string(1, m_values.id)));
        return false;
    }

    bool LoadImage() {
        // Not zero-filled: only the bytes the file fills are ever sent.
        m_image.reset(new uint8_t[protocol::kFlashImageLimit]);
        const protocol::ImageStatus status = protocol::LoadFlashImage(m_values.file, m_image.get(), &m_imageLength);
        if (status != protocol::ImageStatus::Ok) {
            ErrorBox(protocol::ImageStatusText(status));
            return false;
        }
        const uint32_t prefix = protocol::HasLengthPrefix(m_values.file) ? protocol::kLengthPrefixSize : 0;
        m_imageSha256 = platform::Sha256Hex(m_image.get() + prefix, m_imageLength - prefix);
        return true;
    }

    void MakeJournalKey() {
        // As named, not as resolved: a usb: name, or one under /dev/serial/by-id,
        // stays with its adapter when the ttyUSB number behind it changes.
        const std::string& port = m_values.port;
        m_journalKey.device = port.rfind("usb:", 0) == 0 ? port : PortDevice(port);
        m_journalKey.id = m_values.id;
        m_journalKey.job = JobName(m_values.write);
        m_journalKey.image = m_values.write ? m_imageSha256 : ReceiveFileIdentity(m_values.file);
        m_journalKey.length = Total();
        m_journalKey.address = m_values.address;
        m_journalKey.pieces = Pieces();
    }

    bool ChooseFirstPiece() {
        m_firstPiece = std::max(m_values.fromPiece, 1u);
        if (!m_values.resume) return true;
        std::string problem;
        const std::optional<uint32_t> piece = m_journal.Find(m_journalKey, &problem);
        if (!piece) {
            const std::string what = m_values.write ? "image" : "file";
            Refusal("--resume: " +
                    (problem.empty() ? "no journal entry for this port, unit ID, " + what + " and address" : OneLine(problem)) +
                    "; nothing sent");
            return false;
        }
        if (const std::string reason = CheckReceiveFileFor(m_values.write, m_values.file, *piece); !reason.empty()) {
            Refusal("--resume: " + OneLine(reason) + "; nothing sent");
            return false;
        }
        m_firstPiece = *piece;
        m_listener.OnNote("resuming at piece " + std::to_string(m_firstPiece) + " of " + std::to_string(Pieces()));
        return true;
    }

    bool OpenPort() {
        m_portHeld = OpenUnitPort(m_session, m_values.port, m_values.trace);
        if (m_portHeld) return true;
        // A connect given up for the request to end is no failure of the port.
        if (Stopping()) return false;
        ErrorBox(res::kCommPortOpenError);
        Refusal(PortProblemText(m_values.port));
        return false;
    }

    // A job that ended early leaves where it stopped; one that completed
    // takes its entry away.
    void LeaveJournal(int status) {
        if (status == 0) return m_journal.Forget(m_journalKey);
        if (m_stoppedAt == 0) return;
        if (const std::string problem = m_journal.Save(m_journalKey, m_stoppedAt); !problem.empty()) {
            Refusal("the journal: " + OneLine(problem));
        }
    }

    FlashJobResult Result(const std::string& start, int status) const {
        FlashJobResult result;
        result.status = status;
        result.stoppedAt = status != 0 ? m_stoppedAt : 0;
        result.pieces = Pieces();
        result.tally = m_tally;
        result.lineFailure = m_session.LineFailure();
        result.compared = m_comparison.has_value();
        result.differs = m_comparison && m_comparison->Differs();
        result.record = BaseRecord(start);
        result.record = result.RecordFor(status, {});
        return result;
    }

    // The record's fields that do not hang on how the run ended.
    JobRecord BaseRecord(const std::string& start) const {
        JobRecord record;
        record.start = start;
        record.end = UtcNow();
        record.port = m_values.port;
        record.device = PortDevice(m_values.port);
        record.usb = UsbIdentityOf(record.device);
        record.id = m_values.id;
        record.job = JobName(m_values.write);
        record.recipe = m_values.recipe;
        record.line = m_values.line;
        record.image = m_values.file;
        record.length = Total();
        record.sha256 = m_values.write ? m_imageSha256 : m_readSha256;
        record.address = m_values.address;
        record.piecesDone = m_piecesDone;
        record.piecesTotal = Total() != 0 ? Pieces() : 0;
        record.retries = m_retriesUsed;
        record.reconnects = m_reconnects;
        record.repaired = Repaired();
        if (m_comparison && m_comparison->Differs()) record.firstDifference = m_comparison->FirstDifference();
        return record;
    }

    void ErrorBox(std::string_view text) {
        m_tally.ErrorBox(text);
        m_listener.OnProblem(ProblemKind::ErrorBox, text);
    }

    void Refusal(const std::string& text) {
        if (!text.empty()) m_listener.OnProblem(ProblemKind::Refusal, text);
    }

    const FlashJobValues& m_values;
    UnitSession& m_session;
    JobListener& m_listener;
    ListenerLog m_log;
    RunTally m_tally;
    bool m_portHeld;  // the job had a port open (its own or the shared one)
    std::optional<toolkit::TransferProgress> m_lastReading;  // of the last transfer
    std::unique_ptr<uint8_t[]> m_image;  // the image as it goes out
    uint32_t m_imageLength = 0;
    std::string m_imageSha256;  // of the image file's bytes
    std::string m_readSha256;   // of a read's file, once it completed
    std::vector<uint8_t> m_piece;  // a piece read back
    std::optional<ImageComparison> m_comparison;  // the verify's, once it has read everything back

    uint32_t m_firstPiece = 1;
    uint32_t m_retriesLeft;
    uint32_t m_retriesUsed = 0;
    uint32_t m_reconnects = 0;  // a port over the network connected again
    uint32_t m_piecesDone = 0;
    uint32_t m_stoppedAt = 0;  // the piece to go on from, after an early end
    std::vector<uint32_t> m_rewritten;  // pieces written again after the verify, in order

    ResumeJournal m_journal;
    JournalKey m_journalKey;
};

}  // namespace

JobRecord FlashJobResult::RecordFor(int runStatus, const std::string& loss) const {
    JobRecord ended = record;
    ended.verify = !compared ? "not run" : differs ? "differs" : runStatus == 0 ? "verified" : "not run";
    ended.exitStatus = runStatus;
    ended.failure = FailureText(runStatus, tally, lineFailure, differs ? kVerifyDiffers : loss);
    return ended;
}

FlashJobResult RunFlashJob(const FlashJobValues& values, UnitSession& session, JobListener& listener) {
    FlashJob job(values, session, listener);
    return job.Run();
}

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

std::string CheckImageDigest(const std::string& path, const std::string& expected) {
    std::string pinned = expected;
    std::transform(pinned.begin(), pinned.end(), pinned.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    // The job digests the same bytes when it loads the image (without the
    // length an .rbf goes out behind): what the record says is what is checked here.
    const std::string digest = platform::Sha256OfFile(path);
    if (digest.empty()) {
        return path + (platform::PathExists(path) ? " cannot be read" : ": no such file") + ", so its SHA-256 cannot be checked";
    }
    if (digest == pinned) return {};
    return path + ": its SHA-256 is " + digest + ", not the expected " + pinned;
}

std::string CheckReceiveFile(const std::string& path) {
    if (platform::RegularFileSize(path) || !platform::PathExists(path)) return {};
    if (platform::IsFolder(path)) return path + " is a folder, not a receive file";
    return path + " is not a regular file (a FIFO or a device?): a receive file is one";
}

std::string CheckReceiveFileFor(bool write, const std::string& file, uint32_t piece) {
    if (write || piece <= 1) return {};
    const std::optional<uint64_t> size = platform::RegularFileSize(file);
    const uint64_t expected = PiecesBefore(piece);
    if (size && *size == expected) return {};
    return file + (size ? " holds " + std::to_string(*size) + " bytes" : std::string(" is no file that holds them")) +
           ", not the " + std::to_string(expected) + " bytes of the pieces before piece " + std::to_string(piece);
}
