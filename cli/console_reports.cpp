/*
 * Runs the application on a port and turns results into what the user and the records get: result
 * lines on standard output, explanations on standard error, an exit status and the fields of a
 * step record. The functions keep no state between calls; streams, options and results are passed
 * in. A finished job first reports a line failure, then an interruption, and last lets lost
 * records raise its status. FailureText decides which of several causes a record names, and
 * PortDevice gives the device that the record and the USB lookup go by.
 */
#include "cli/console_reports.h"

#include <algorithm>
#include <cstdio>

#include "app/tr-mx8qn-l_tool.h"
#include "cli/flash_job.h"
#include "link/com_ports.h"
#include "link/usb_ports.h"
#include "platform/files.h"
#include "platform/termination.h"
#include "protocol/block_transfer.h"
#include "res/commands.h"

std::string RunApplicationOnPort(toolkit::Frontend& frontend, const std::string& port, const ConsoleStreams& console) {
    toolkit::Frontend* previous = toolkit::SetFrontend(&frontend);
    // Declared outside the block so that the text outlives the application, which is destroyed
    // while the given front end is still in place.
    std::string lineFailure;
    {
        Ctrmx8qnl_toolApp app;
        app.UsePort(port);
        app.Run();  // the port is closed when it returns
        lineFailure = app.LineFailure();
    }
    toolkit::SetFrontend(previous);
    ReportLineFailure(lineFailure, console);
    return lineFailure;
}

// A loss turns status 0 into 1 but never lowers a worse one: 2 stays 2. FlashJob::Run applies it
// twice, for a lost log line and then for a lost record.
int StatusWithRecords(int status, const std::string& loss, const ConsoleStreams& console, JobListener& listener) {
    if (loss.empty()) return status;
    console.err << kProgram << OneLine(loss) << '\n' << std::flush;
    listener.OnRecordLost();
    return std::max(status, 1);
}

// The end time is taken here, so this is to be called as soon as the command is over.
// `run.command` must be a valid catalogue index, as it is used unchecked.
StepRecord CommandRecord(const std::string& start, const CliOptions& options, const PageRun& run,
                         const PageJobResult& result, const std::string& recordLoss, const std::string& lineFailure,
                         int status) {
    StepRecord record;
    record.start = start;
    record.end = UtcNow();
    record.port = options.Port();
    record.device = PortDevice(options.Port());
    record.usb = UsbIdentityOf(record.device);
    record.id = options.id;
    const std::string_view code = res::kCommands[static_cast<size_t>(run.command)].code;
    // A catalogue entry without a code is recorded as "debug", a name that CommandIndex also
    // accepts.
    record.command = code.empty() ? "debug" : std::string(code);
    record.req = run.req;
    for (const ControlSetting& setting : run.settings) {
        record.settings.push_back(std::to_string(setting.control) + "=" + setting.value);
    }
    const protocol::Outcome* failed = result.FirstFailure();
    const bool ran = result.RunsDone() > 0;
    // The first failure gives the word. Without one, "complete" needs at least one run done; a
    // usage error before Execute leaves none and is recorded as not started.
    record.outcome = protocol::EndingWord(failed != nullptr ? failed->ending
                                          : ran             ? protocol::Ending::Complete
                                                            : protocol::Ending::NotStarted);
    record.exitStatus = status;
    record.failure = FailureText(status, result, lineFailure, recordLoss);
    return record;
}

// The trace writes through a reference to `err`, so the stream must outlive it. Off is not told
// apart from the modes other than All here; OpenUnitPort checks for it and then leaves the trace
// unused.
LineTrace TraceTo(std::ostream& err, TraceMode mode) {
    return LineTrace([&err](std::string_view entry) { err << entry << std::flush; }, mode == TraceMode::All);
}

void PrintResultLine(const ConsoleStreams& console, const std::string& line) {
    console.out << console.outPrefix << line << '\n' << std::flush;
}

int ReportVerify(const std::optional<uint64_t>& difference, const ConsoleStreams& console, JobListener& listener) {
    if (difference) {
        // Large enough for any offset: 18 characters of text, 20 decimal digits, 4 for " (0x", 16
        // hex digits and the bracket make 59. Offset 4096 reads "differs at offset 4096 (0x1000)".
        char text[80];
        std::snprintf(text, sizeof text, "differs at offset %llu (0x%llX)", static_cast<unsigned long long>(*difference),
                      static_cast<unsigned long long>(*difference));
        PrintResultLine(console, text);
    } else {
        PrintResultLine(console, "verified");
    }
    listener.OnVerify(difference);
    return difference ? 1 : 0;
}

void ReportInterruption(int signalNumber, const CliOptions& options, const PageJobResult& result,
                        const ConsoleStreams& console, bool portHeld) {
    std::string text = std::string(kProgram) + "stopped by " + platform::TerminationName(signalNumber);
    // Stopped before any transfer gave a reading, the message names the signal only.
    if (const auto& reading = result.lastReading) {
        text += reading->sending ? ": sent " : ": received ";
        text += std::to_string(reading->done) + " of " + std::to_string(reading->total) + " bytes, in piece " +
                std::to_string(reading->piece) + " of " + std::to_string(reading->pieces);
    }
    // Only a job that receives has a file worth measuring: a flash read, or a plain command run as
    // a request.
    const bool receiving = options.job == Job::FlashRead || (options.job == Job::None && options.req);
    // The size comes from the file itself, not from the reading, which counts bytes moved and can
    // be ahead of what was stored.
    if (const std::optional<uint64_t> size = receiving && !options.file.empty()
                                                  ? platform::RegularFileSize(options.file)
                                                  : std::nullopt) {
        text += "; " + options.file + " holds the " + std::to_string(*size) + " bytes of the whole pieces";
    }
    console.err << text << (portHeld ? "; port released\n" : "\n") << std::flush;
}

void ReportPortProblem(const CliOptions& options, const ConsoleStreams& console) {
    const int number = ComPortNumber(options.Port());
    const std::string problem = DescribePortProblem(PortDevice(options.Port()), number);
    if (!problem.empty()) console.err << kProgram << problem << '\n';
}

void ReportLineFailure(const std::string& failure, const ConsoleStreams& console) {
    if (!failure.empty()) console.err << kProgram << "the line failed: " << OneLine(failure) << '\n' << std::flush;
}

// The order of the tests is the order of causes. A request to end also makes a wait give up, so it
// is tested before the line and the outcomes, which would name only its effect. `otherwise` comes
// next, then the first error box, and the bare status when nothing else is known.
std::string FailureText(int status, const PageJobResult& result, const std::string& lineFailure,
                        const std::string& otherwise) {
    if (status == 0) return {};
    if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
        return "stopped by " + std::string(platform::TerminationName(signalNumber));
    }
    if (!lineFailure.empty()) return "the line failed: " + lineFailure;
    if (const protocol::Outcome* failed = result.FirstFailure()) return protocol::Describe(*failed);
    if (!otherwise.empty()) return otherwise;
    return result.firstErrorText.empty() ? "exit status " + std::to_string(status) : result.firstErrorText;
}

// "COM3" goes by its number. Anything ComPortNumber gives 0 for, "COM17" included, is resolved as
// a device name.
std::string PortDevice(const std::string& port) {
    const int number = ComPortNumber(port);
    return number > 0 ? ComDeviceName(number) : ResolvedDevice(port);
}

// "0403:6001 A10K1ABC" for a USB adapter present at `device`, else "".
std::string UsbIdentityOf(const std::string& device) {
    // Both sides are made canonical, so a link to the device finds the same adapter as its real
    // path.
    const std::string canonical = CanonicalPath(device);
    for (const SerialDevice& present : SerialDevicesPresent()) {
        if (!present.usb || CanonicalPath(present.path) != canonical) continue;
        std::string identity = VendorProductText(*present.usb);
        // The blank is added only before a serial number, so an adapter without one gives just
        // "0403:6001".
        if (!present.usb->serial.empty()) identity += ' ';
        return identity + present.usb->serial;
    }
    return {};
}
