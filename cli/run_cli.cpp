#include "cli/run_cli.h"

#include <cstdio>

#include "app/catalogue.h"
#include "app/tr-mx8qn-l_tool.h"
#include "cli/cli_options.h"
#include "cli/flash_job.h"
#include "cli/parallel_write.h"
#include "cli/page_listing.h"
#include "cli/port_listing.h"
#include "link/com_ports.h"
#include "link/line_trace.h"
#include "platform/files.h"
#include "platform/termination.h"

namespace {

constexpr const char* kProgram = "tr-mx8qn-l_cli: ";

// A file for the verify's read-back, removed with the object.
class ReadBackFile {
public:
    ReadBackFile() : m_path(platform::CreateTemporaryFile("trmx-verify")) {}
    ~ReadBackFile() {
        if (!m_path.empty()) platform::RemoveFile(m_path);
    }
    ReadBackFile(const ReadBackFile&) = delete;
    ReadBackFile& operator=(const ReadBackFile&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

void WriteStatusLine(int fd, const std::string& line) {
    if (fd < 0) return;
    const std::string text = line + "\n";
    if (platform::WriteToFile(fd, text.data(), text.size()) < 0) return;  // a parent that has gone changes nothing
}

// Compares the read-back with the image as it went out (not with the file,
// which may have changed while the write ran); 0 equal, 1 not.
int ReportVerify(const CliOptions& options, const std::vector<uint8_t>& sent, const std::string& readBack,
                 const ConsoleStreams& console) {
    const auto actual = ReadWholeFile(readBack);
    if (!actual) {
        console.err << kProgram << "verify: the read-back cannot be read\n";
        WriteStatusLine(options.statusFd, "verify failed");
        return 1;
    }
    if (const std::optional<uint64_t> offset = FirstDifference(sent, *actual)) {
        char text[80];
        std::snprintf(text, sizeof text, "differs at offset %llu (0x%llX)", static_cast<unsigned long long>(*offset),
                      static_cast<unsigned long long>(*offset));
        console.out << text << '\n' << std::flush;
        WriteStatusLine(options.statusFd, "verify differs " + std::to_string(*offset));
        return 1;
    }
    console.out << "verified\n" << std::flush;
    WriteStatusLine(options.statusFd, "verify verified");
    return 0;
}

// What an interrupted transfer got done, on standard error.
void ReportInterruption(int signalNumber, const CliOptions& options, const ConsoleFrontend& frontend,
                        const ConsoleStreams& console) {
    std::string text = std::string(kProgram) + "stopped by " + platform::TerminationName(signalNumber);
    if (const auto& reading = frontend.LastReading()) {
        text += reading->sending ? ": sent " : ": received ";
        text += std::to_string(reading->done) + " of " + std::to_string(reading->total) + " bytes, in piece " +
                std::to_string(reading->piece) + " of " + std::to_string(reading->pieces);
    }
    const bool receiving = options.job == Job::FlashRead || (options.job == Job::None && options.req);
    if (const std::optional<uint64_t> size = receiving && !options.file.empty()
                                                  ? platform::RegularFileSize(options.file)
                                                  : std::nullopt) {
        text += "; " + options.file + " holds the " + std::to_string(*size) + " bytes of the whole pieces";
    }
    console.err << text << "; port released\n" << std::flush;
}

std::vector<PageRun> RunsOf(const CliOptions& options, const std::string& readBackPath) {
    if (options.job != Job::None) return JobRuns(options, readBackPath);
    return {PageRun{options.command, options.req, options.settings}};
}

// The line's trace on standard error while the object lives.
class ScopedTrace {
public:
    ScopedTrace(TraceMode mode, std::ostream& err) {
        if (mode == TraceMode::Off) return;
        m_trace.emplace([&err](std::string_view entry) { err << entry << std::flush; }, mode == TraceMode::All);
        m_previous = SetLineObserver(&*m_trace);
    }
    ~ScopedTrace() {
        if (m_trace) SetLineObserver(m_previous);
    }
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;

private:
    std::optional<LineTrace> m_trace;
    LineObserver* m_previous = nullptr;
};

int RunOnOnePort(const CliOptions& options, const ConsoleStreams& console) {
    std::optional<ReadBackFile> readBack;
    if (options.verify) {
        // Checked before the port is opened: a write whose verify cannot run
        // would end half done in the operator's eyes.
        if (readBack.emplace(); readBack->Path().empty()) {
            console.err << kProgram
                        << "--verify needs a file for the read-back, and none can be made in the temporary folder"
                           " (TMPDIR)\n";
            return 2;
        }
    }
    const ScopedTrace trace(options.trace, console.err);
    ConsoleFrontend frontend(options, RunsOf(options, readBack ? readBack->Path() : std::string()), console);
    toolkit::Frontend* previous = toolkit::SetFrontend(&frontend);
    std::string lineFailure;
    {
        Ctrmx8qnl_toolApp app;
        if (ComPortNumber(options.Port()) == 0) app.m_devicePath = options.Port();
        app.Run();  // the port is closed when it returns
        lineFailure = app.LineFailure();
    }
    toolkit::SetFrontend(previous);
    if (!lineFailure.empty()) console.err << kProgram << "the line failed: " << OneLine(lineFailure) << '\n' << std::flush;
    if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
        ReportInterruption(signalNumber, options, frontend, console);
        return platform::TerminationStatus(signalNumber);
    }
    if (frontend.PortOpenFailed()) {
        const int number = ComPortNumber(options.Port());
        const std::string problem = DescribePortProblem(PortDevice(options.Port()), number);
        if (!problem.empty()) console.err << kProgram << problem << '\n';
    }
    int status = frontend.ExitStatus();
    if (status == 0 && options.verify) {
        // Both runs complete, or the verify did not happen: never a silent 0.
        status = frontend.RunsDone() == 2 ? ReportVerify(options, frontend.SentImage(), readBack->Path(), console) : 1;
    }
    return status;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunCli(args, ConsoleStreams{out, err});
}

int RunCli(const std::vector<std::string>& args, const ConsoleStreams& console) {
    std::string reason;
    const std::optional<CliOptions> options = ParseCliOptions(args, &reason);
    if (!options) {
        console.err << kProgram << reason << " (see --help)\n";
        return 2;
    }
    if (options->help) {
        console.out << CliUsage();
        return 0;
    }
    if (options->listPorts) {
        ListPorts(console.out, console.err);
        return 0;
    }
    if (options->list) {
        if (options->command >= 0) {
            ListControls(console.out, options->command);
        } else {
            ListCommands(console.out);
        }
        return 0;
    }
    if (options->job != Job::None) {
        if (reason = CheckJobInput(*options); !reason.empty()) {
            console.err << kProgram << OneLine(reason) << '\n';
            return 2;
        }
    }
    if (options->ports.size() > 1) {
        if (console.selfPath.empty()) {
            console.err << kProgram << "several ports need the program's own path to start it once per unit\n";
            return 2;
        }
        return RunParallelWrite(*options, console.selfPath, console);
    }
    return RunOnOnePort(*options, console);
}
