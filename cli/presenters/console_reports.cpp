/*
 * Runs the window's application on one port and turns what a job came to into console lines, a
 * record and exit statuses. Results go to standard output behind the step's prefix, troubles to
 * standard error behind the program's name. A failure text that is empty means that nothing
 * failed, and then no line is written.
 */
#include "cli/presenters/console_reports.h"

#include <algorithm>
#include <cstdio>

#include "app/tr-mx8qn-l_tool.h"
#include "cli/runners/flash_job.h"
#include "link/com_ports.h"
#include "link/usb_ports.h"
#include "platform/files.h"
#include "platform/termination.h"
#include "protocol/block_transfer.h"
#include "res/commands.h"

std::string RunApplicationOnPort(toolkit::Frontend& frontend, const std::string& port, const ConsoleStreams& console) {
    // The front end is in place before the application is constructed, and the previous one
    // returns only after the inner block has destroyed it. The failure text is declared outside
    // that block because it is reported afterwards.
    toolkit::Frontend* previous = toolkit::SetFrontend(&frontend);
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

int StatusWithRecords(int status, const std::string& loss, const ConsoleStreams& console, JobListener& listener) {
    if (loss.empty()) return status;
    console.err << kProgram << OneLine(loss) << '\n' << std::flush;
    listener.OnRecordLost();
    // A lost record turns 0 into 1, while a status of 3 stays 3.
    return std::max(status, 1);
}

StepRecord CommandRecord(const std::string& start, const CliOptions& options, const PageRun& run,
                         const PageJobResult& result, const std::string& recordLoss, const std::string& lineFailure,
                         int status) {
    StepRecord record;
    record.start = start;
    // The end time is taken here, so the record has to be built once the job is over.
    record.end = UtcNow();
    record.port = options.Port();
    record.device = PortDevice(options.Port());
    record.usb = UsbIdentityOf(record.device);
    record.id = options.id;
    // The command's value is its index in the table; an entry without a code is recorded as
    // "debug".
    const std::string_view code = res::kCommands[static_cast<size_t>(run.command)].code;
    record.command = code.empty() ? "debug" : std::string(code);
    record.req = run.req;
    for (const ControlSetting& setting : run.settings) {
        record.settings.push_back(std::to_string(setting.control) + "=" + setting.value);
    }
    const protocol::Outcome* failed = result.tally.FirstFailure();
    const bool ran = result.tally.RunsDone() > 0;
    // The first failure decides, even if other runs completed. Without one, a single finished run
    // is enough for Complete, and none at all gives NotStarted.
    record.outcome = protocol::EndingWord(failed != nullptr ? failed->ending
                                          : ran             ? protocol::Ending::Complete
                                                            : protocol::Ending::NotStarted);
    record.exitStatus = status;
    record.failure = FailureText(status, result.tally, lineFailure, recordLoss);
    return record;
}

LineTrace TraceTo(std::ostream& err, TraceMode mode) {
    // The trace holds the stream by reference, so the stream must outlive it.
    return LineTrace([&err](std::string_view entry) { err << entry << std::flush; }, mode == TraceMode::All);
}

void PrintResultLine(const ConsoleStreams& console, const std::string& line) {
    console.out << console.outPrefix << line << '\n' << std::flush;
}

int ReportVerify(const std::optional<uint64_t>& difference, const ConsoleStreams& console, JobListener& listener) {
    if (difference) {
        // The longest text takes 60 bytes with its end: 20 decimal and 16 hexadecimal digits
        // around the fixed words. Offset 4096 reads "differs at offset 4096 (0x1000)".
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
    const bool receiving = options.job == Job::FlashRead || (options.job == Job::None && options.req);
    // For a flash write the option names the image being read, not a file being received, so the
    // name is passed on empty.
    const std::string file = receiving ? options.file : std::string();
    console.err << kProgram << InterruptionText(signalNumber, result.lastReading, file, portHeld) << '\n' << std::flush;
}

void ReportPortProblem(const CliOptions& options, const ConsoleStreams& console) {
    const std::string problem = PortProblemText(options.Port());
    if (!problem.empty()) console.err << kProgram << problem << '\n';
}

void ReportLineFailure(const std::string& failure, const ConsoleStreams& console) {
    if (!failure.empty()) console.err << kProgram << LineFailureText(failure) << '\n' << std::flush;
}
