/*
 * Shows one job on the console and reports it to a parent process as lines of text.
 * ConsolePresenter writes log lines, notes and errors and keeps an optional progress line out of
 * the log's way. StatusLines turns progress, outcome, verify and repair results into lines on a
 * status descriptor. ConsoleFrontend builds the presenter, the job on top of it and the headless
 * runner on top of the job.
 */
#include "cli/presenters/console_frontend.h"

#include <cstdio>

#include "cli/presenters/job_records.h"
#include "platform/files.h"

ConsolePresenter::ConsolePresenter(const CliOptions& options, const ConsoleStreams& console)
    : m_console(console), m_statusLines(options.statusFd) {
    // The trace shares standard error: its lines and a line redrawn in
    // place would cut each other up.
    const bool wanted = options.progress == ProgressMode::Always ||
                        (options.progress == ProgressMode::Auto && console.errIsTerminal && options.trace == TraceMode::Off);
    if (wanted) m_progressLine.emplace(console.err);
}

void ConsolePresenter::OnLogLine(std::string_view bytes) {
    // On a shared terminal the progress line steps aside for the log line.
    const bool shared = m_progressLine && m_console.outIsTerminal;
    if (shared) m_progressLine->Hide();
    m_console.out << m_console.outPrefix;
    m_console.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_console.out << '\n' << std::flush;
    if (shared) m_progressLine->Restore();
    if (m_console.records == nullptr) return;
    std::string lost = m_console.records->Log(m_console.logPrefix + m_console.outPrefix, bytes);
    // The first non-empty text is kept; later ones do not replace it.
    if (m_recordLoss.empty()) m_recordLoss = std::move(lost);
}

void ConsolePresenter::OnProgress(const toolkit::TransferProgress& reading) {
    if (m_progressLine) m_progressLine->Show(reading);
    Listener().OnProgress(reading);
}

void ConsolePresenter::OnTransferEnded() {
    if (m_progressLine) m_progressLine->End();
}

void ConsolePresenter::OnProblem(ProblemKind kind, std::string_view text) {
    if (kind == ProblemKind::ErrorBox) {
        // The progress line is ended first so that the error text does not run into it. Other
        // kinds of problem become a one-line note.
        if (m_progressLine) m_progressLine->End();
        m_console.err << text << '\n' << std::flush;
        return;
    }
    OnNote(text);
}

void ConsolePresenter::OnNote(std::string_view text) {
    m_console.err << "tr-mx8qn-l_cli: " << OneLine(std::string(text)) << '\n' << std::flush;
}

ConsoleFrontend::ConsoleFrontend(const CliOptions& options, std::vector<PageRun> runs, const ConsoleStreams& console)
    : m_presenter(options, console),
      m_job({.id = options.id, .strict = options.strict, .sayReadings = true}, m_presenter),
      m_headless(m_job, options.Port(), std::move(runs)) {}

std::string JoinedNumbers(const std::vector<uint32_t>& numbers) {
    std::string text;
    for (const uint32_t number : numbers) {
        if (!text.empty()) text += ' ';
        text += std::to_string(number);
    }
    return text;
}

void StatusLines::OnProgress(const toolkit::TransferProgress& reading) {
    char line[128];
    // ParseProgress reads the six numbers back in this order. The longest line is 9 + 21 + 21 + 11
    // + 11 + 11 + 1 = 85 characters, so 128 is enough.
    std::snprintf(line, sizeof line, "progress %llu %llu %u %u %u %d", static_cast<unsigned long long>(reading.done),
                  static_cast<unsigned long long>(reading.total), reading.piece, reading.pieces, reading.elapsedMs,
                  reading.sending ? 1 : 0);
    Write(line);
}

void StatusLines::OnOutcome(const protocol::Outcome& outcome) {
    Write(std::string("outcome ") + protocol::EndingWord(outcome.ending) + " " + std::to_string(outcome.piece) + " " +
          std::to_string(outcome.pieces));
}

void StatusLines::OnVerify(const std::optional<uint64_t>& difference) {
    // The test is on the optional, not on its number: a difference at 0 still gives "verify
    // differs 0".
    Write(difference ? "verify differs " + std::to_string(*difference) : std::string("verify verified"));
}

void StatusLines::OnRepaired(const std::vector<uint32_t>& pieces) {
    // Pieces 3 and 5 give "repaired 3 5".
    Write("repaired " + JoinedNumbers(pieces));
}

void StatusLines::Write(const std::string& line) const {
    // A negative descriptor means that no status lines are wanted.
    if (m_fd < 0) return;
    const std::string text = line + "\n";
    // A parent that has gone changes nothing here.
    if (platform::WriteToFile(m_fd, text.data(), text.size()) < 0) return;
}
