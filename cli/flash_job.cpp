#include "cli/flash_job.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>

#include "app/command_activity.h"
#include "app/unit_session.h"
#include "cli/console_reports.h"
#include "link/com_ports.h"
#include "pages/flash_steps.h"
#include "platform/files.h"
#include "platform/termination.h"
#include "protocol/flash_transfer.h"
#include "res/lists.h"
#include "res/texts.h"
#include "toolkit/dialog.h"

namespace {

std::string CheckImage(const std::string& path) {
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

}  // namespace

std::string CheckJobInput(const CliOptions& options) {
    if (options.job == Job::FlashWrite) {
        if (std::string reason = CheckImage(options.file); !reason.empty()) return reason;
    }
    return CheckPorts(options.ports);
}

std::optional<uint64_t> FirstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
    const auto [left, right] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (left == expected.end() && right == actual.end()) return std::nullopt;
    return static_cast<uint64_t>(left - expected.begin());
}

namespace {

// One run of a job: the write and its verify, or the read.
class FlashJob {
public:
    FlashJob(const CliOptions& options, const ConsoleStreams& console)
        : m_options(options),
          m_console(console),
          m_frontend(options, {}, console),
          m_trace(TraceTo(console.err, options.trace)) {}

    int Run() {
        if (m_options.verify && m_readBack.emplace().Path().empty()) {
            // Before the port is opened: a write whose verify cannot run would end half done.
            m_console.err << kProgram
                          << "--verify needs a file for the read-back, and none can be made in the temporary folder"
                             " (TMPDIR)\n";
            return 2;
        }
        // The job's own front end, on this thread: several jobs may run at once.
        toolkit::Frontend* previous = toolkit::SetThreadFrontend(&m_frontend);
        const int status = RunOnSession();
        toolkit::SetThreadFrontend(previous);
        ReportLineFailure(m_session.LineFailure(), m_console);
        if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
            ReportInterruption(signalNumber, m_options, m_frontend, m_console);
            return platform::TerminationStatus(signalNumber);
        }
        return status;
    }

private:
    bool Writing() const { return m_options.job == Job::FlashWrite; }

    int RunOnSession() {
        if (!KnownId()) return 2;
        // The image is in memory before the port is opened: a file problem
        // touches no unit.
        if (Writing() && !LoadImage()) return 2;
        if (!OpenPort()) return 2;
        {
            CommandActivity activity;  // a request to end gives a wait up
            ScopedActivity during(m_session, &activity);
            const uint32_t total = Writing() ? m_imageLength : m_options.size;
            m_frontend.Record(Transfer(Writing(), total, m_options.file));
            if (Writing() && m_options.verify && m_frontend.ExitStatus() == 0 && platform::PendingTermination() == 0) {
                m_frontend.Record(Transfer(false, m_imageLength, m_readBack->Path()));
            }
        }
        m_session.Close();
        int status = m_frontend.ExitStatus();
        if (status == 0 && m_options.verify) {
            const std::vector<uint8_t> sent(m_image.begin(), m_image.begin() + m_imageLength);
            status = ReportVerify(m_options, sent, m_readBack->Path(), m_console);
        }
        return status;
    }

    bool KnownId() {
        for (std::string_view entry : res::kIdEntries) {
            if (entry.size() == 1 && entry[0] == m_options.id) return true;
        }
        m_console.err << kProgram << "no such ID: " << OneLine(std::string(1, m_options.id)) << '\n';
        return false;
    }

    bool LoadImage() {
        m_image.resize(protocol::kFlashImageLimit);
        const protocol::ImageStatus status = protocol::LoadFlashImage(m_options.file, m_image.data(), &m_imageLength);
        if (status == protocol::ImageStatus::Ok) return true;
        ErrorBox(protocol::ImageStatusText(status));
        return false;
    }

    bool OpenPort() {
        const int number = ComPortNumber(m_options.Port());
        if (OpenTraced(number > 0 ? number : 1, number > 0 ? std::string() : m_options.Port())) return true;
        ErrorBox(res::kCommPortOpenError);
        ReportPortProblem(m_options, m_console);
        return false;
    }

    // A port takes the line's observer when it opens: with several jobs at
    // once, each puts its own trace in place for its port's opening only.
    bool OpenTraced(int number, const std::string& device) {
        if (m_options.trace == TraceMode::Off) return m_session.Open(number, device);
        static std::mutex opening;
        const std::lock_guard<std::mutex> hold(opening);
        const ScopedTrace trace(m_trace);
        return m_session.Open(number, device);
    }

    protocol::Outcome Transfer(bool set, uint32_t total, const std::string& receivePath) {
        m_session.ClearReceiveRing();
        protocol::FlashRequest request;
        request.id = m_options.id;
        request.set = set;
        request.address = protocol::ParseHex32(m_options.address);
        request.total = total;
        protocol::ReceiveFile file;
        protocol::FilePieces pieces(file);
        if (set) {
            request.image = m_image.data();
        } else {
            if (!file.Open(receivePath)) {
                ErrorBox(res::kFlashReceiveFileOpenError);
                return protocol::EndedWith(protocol::Ending::FileError);
            }
            m_piece.resize(protocol::kFlashPieceSize);
            request.buffer = m_piece.data();
            request.sink = &pieces;
        }
        protocol::Outcome outcome;
        {
            FrontendFlashSteps steps(m_session, total, set);
            outcome = protocol::RunFlashTransfer(m_session, m_frontend, request, steps);
        }
        file.Close();
        if (file.WriteFailed()) {
            ErrorBox(res::kFlashReceiveFileWriteError);
            outcome.ending = protocol::Ending::FileError;
        }
        return outcome;
    }

    void ErrorBox(std::string_view text) {
        m_frontend.MessageBox(nullptr, text, toolkit::kAppTitle, toolkit::MB_OK | toolkit::MB_ICONERROR);
    }

    const CliOptions& m_options;
    const ConsoleStreams& m_console;
    ConsoleFrontend m_frontend;
    LineTrace m_trace;  // of this job's port, while --trace asks for it
    UnitSession m_session;
    std::optional<ReadBackFile> m_readBack;
    std::vector<uint8_t> m_image;  // the image as it goes out
    uint32_t m_imageLength = 0;
    std::vector<uint8_t> m_piece;  // a piece read back
};

}  // namespace

int RunFlashJob(const CliOptions& options, const ConsoleStreams& console) {
    FlashJob job(options, console);
    return job.Run();
}
