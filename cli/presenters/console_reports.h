#pragma once
// What the console says around a command on one port, whether it runs
// through the window's pages or as a job of its own: the trace of the line,
// the verify's read-back and its result, an interruption, a port that
// cannot be opened, a line that failed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/options/cli_options.h"
#include "cli/presenters/console_frontend.h"
#include "cli/presenters/job_records.h"
#include "jobs/unit_port.h"
#include "link/line_trace.h"

inline constexpr const char* kProgram = "tr-mx8qn-l_cli: ";

// The line's trace on standard error, as --trace asks for it.
LineTrace TraceTo(std::ostream& err, TraceMode mode);

// A job's result line on standard output ("verified", "repaired: ..."),
// behind the prefix its log lines carry (a recipe's step: its line number).
void PrintResultLine(const ConsoleStreams& console, const std::string& line);

// The verify's result, from the comparison of the read-back with the image
// as it went out (not with the file, which may have changed while the write
// ran): `difference` is the first offset that differs, if any; `listener`
// hears the verdict. 0 equal, 1 not.
int ReportVerify(const std::optional<uint64_t>& difference, const ConsoleStreams& console, JobListener& listener);

// What an interrupted transfer got done, on standard error; "port
// released" only where the run had opened its port (`portHeld`).
void ReportInterruption(int signalNumber, const CliOptions& options, const PageJobResult& result,
                        const ConsoleStreams& console, bool portHeld = true);
inline void ReportInterruption(int signalNumber, const CliOptions& options, const ConsoleFrontend& frontend,
                               const ConsoleStreams& console, bool portHeld = true) {
    ReportInterruption(signalNumber, options, frontend.Result(), console, portHeld);
}

// Why the port could not be opened, where the system says more than the box.
void ReportPortProblem(const CliOptions& options, const ConsoleStreams& console);

// Which line failed and why, when it did.
void ReportLineFailure(const std::string& failure, const ConsoleStreams& console);

// The window's application object on `port` (COMn or a device path), with
// `frontend` in place of the window system: it opens the port, runs the
// main window and closes the port before it returns; a line that failed is
// said on standard error, and returned ("" when none did).
std::string RunApplicationOnPort(toolkit::Frontend& frontend, const std::string& port, const ConsoleStreams& console);

// A job's status once its records are counted: a record or log line that
// was lost (`loss`, "" when none was) is said on standard error, makes the
// status at least 1 (on a production line the record is the product) and
// is heard by `listener`.
int StatusWithRecords(int status, const std::string& loss, const ConsoleStreams& console, JobListener& listener);

// The record of `run`, a command through the window's pages, as its job
// ended with `status` (a lost log line, `recordLoss`, counted in it).
StepRecord CommandRecord(const std::string& start, const CliOptions& options, const PageRun& run,
                         const PageJobResult& result, const std::string& recordLoss, const std::string& lineFailure,
                         int status);
