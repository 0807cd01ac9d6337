#include "cli/runners/recipe.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "app/CMainDlg.h"
#include "app/unit_session.h"
#include "cli/options/console_jobs.h"
#include "cli/presenters/console_reports.h"
#include "cli/runners/flash_job.h"
#include "cli/presenters/job_records.h"
#include "jobs/page_job.h"
#include "jobs/recipe_runner.h"
#include "pages/block_page.h"
#include "platform/files.h"
#include "platform/termination.h"
#include "platform/text.h"
#include "protocol/block_transfer.h"
#include "res/commands.h"
#include "res/control_ids.h"
#include "res/lists.h"
#include "res/texts.h"

namespace {

constexpr size_t kLongestLine = 4096;
// Far more than any recipe a person writes; a bigger file is no recipe.
constexpr uint64_t kLargestRecipe = 4 * 1024 * 1024;

// The options that belong to the whole run, or to no recipe line: why.
const std::map<std::string, std::string>& RunOnlyOptions() {
    static const std::map<std::string, std::string> table = {
        {"--port", "the ports are given for the whole run, not on a recipe line"},
        {"--report", "--report is given for the whole run, not on a recipe line"},
        {"--log", "--log is given for the whole run, not on a recipe line"},
        {"--status-fd", "--status-fd is given for the whole run, not on a recipe line"},
        {"--trace", "--trace is given for the whole run, not on a recipe line"},
        {"--trace=all", "--trace is given for the whole run, not on a recipe line"},
        {"--progress", "--progress is given for the whole run, not on a recipe line"},
        {"--quiet", "--quiet is given for the whole run, not on a recipe line"},
        {"--wait", "--wait is given for the whole run, not on a recipe line"},
        {"--keep-going", "--keep-going is given for the whole run, not on a recipe line"},
        {"--resume", "--resume is not for a recipe: a step starts at its first piece or at --from-piece K"},
        {"--help", "--help is no step"},
        {"-h", "--help is no step"},
        {"--version", "--version is no step"},
        {"--list", "--list is no step"},
        {"--ports", "--ports is no step"},
    };
    return table;
}

// A line's words, as the header says; nothing with `reason` set when a
// quote is not closed.
std::optional<std::vector<std::string>> SplitWords(const std::string& line, std::string* reason) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char c : line) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '#' && !inWord) {
            break;  // a comment to the end of the line
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote != 0) {
        *reason = std::string("a ") + (quote == '"' ? "double" : "single") + " quote is not closed";
        return std::nullopt;
    }
    if (inWord) words.push_back(word);
    return words;
}

bool IsAbsolute(const std::string& path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
#ifdef _WIN32
    // "C:\..." or "C:/..."
    if (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
#endif
    return false;
}

// The recipe's folder, with its separator; "" for a recipe in the current folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of(
#ifdef _WIN32
        "/\\"
#else
        "/"
#endif
    );
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Resolved(const std::string& folder, const std::string& name) {
    return name.empty() || IsAbsolute(name) ? name : folder + name;
}

// The recipe's bytes, as lines; nothing with `reason` when it is no text file.
std::optional<std::vector<std::string>> ReadLines(const std::string& path, std::string* reason) {
    const std::optional<uint64_t> size = platform::RegularFileSize(path);
    if (!size) {
        *reason = platform::IsFolder(path)    ? "is a folder, not a recipe"
                  : platform::PathExists(path) ? "is not a regular file (a FIFO or a device?)"
                                               : "no such file";
        return std::nullopt;
    }
    if (*size > kLargestRecipe) {
        *reason = "is no recipe: more than " + std::to_string(kLargestRecipe) + " bytes";
        return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(*size), '\0');
    const int fd = platform::OpenFileForReading(path);
    const bool read = fd >= 0 && platform::ReadFully(fd, bytes.data(), bytes.size()) == bytes.size();
    if (fd >= 0) platform::CloseFile(fd);
    if (!read) {
        *reason = "cannot be read";
        return std::nullopt;
    }
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);  // a byte order mark, as some editors write
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Why the line is no text, or "".
std::string CheckText(const std::string& line) {
    if (line.size() > kLongestLine) return "a line of more than " + std::to_string(kLongestLine) + " bytes";
    if (line.find('\0') != std::string::npos) return "a NUL byte: the recipe is not a text file";
    // Valid UTF-8 comes back from the code points byte for byte.
    if (platform::U32ToUtf8(platform::Utf8ToU32(line)) != line) return "bytes that are no UTF-8 text";
    return {};
}

// A regular file of at least `least` bytes; "" or the reason.
std::string CheckSendFile(const std::string& path, uint64_t least) {
    if (path.empty()) return "no send file given";
    const std::optional<uint64_t> size = platform::RegularFileSize(path);
    if (!size && platform::IsFolder(path)) return path + " is a folder, not a send file";
    if (!size && platform::PathExists(path)) return path + " is not a regular file (a FIFO or a device?)";
    if (!size) return path + ": no such file";
    if (*size < least) {
        return path + " holds " + std::to_string(*size) + " bytes; the page sends " + std::to_string(least);
    }
    return {};
}

// The image or read file of a job, as the job itself would find it.
std::string CheckJobFiles(const CliOptions& step) {
    if (step.job == Job::FlashWrite) {
        if (!platform::RegularFileSize(step.file) && !platform::PathExists(step.file)) return step.file + ": no such file";
    } else {
        const std::string folder = FolderOf(step.file);
        if (!folder.empty() && !platform::IsFolder(folder)) return "no folder " + folder + " for " + step.file;
    }
    return CheckJobInput(step);
}

// The run's --retries and --stall-limit hold for a flash step that gives
// none of its own: a line's own is the more particular, so it wins. They
// go into the step's words too, so that the command that goes on from
// where the step stopped behaves the same.
void TakeRunFlashOptions(CliOptions& step, const CliOptions& run) {
    if (step.job == Job::None) return;
    if (run.retriesGiven && !step.retriesGiven) {
        step.retries = run.retries;
        step.retriesGiven = true;
        step.args.insert(step.args.end(), {"--retries", std::to_string(run.retries)});
    }
    if (run.stallLimitGiven && !step.stallLimitGiven) {
        step.stallLimitSeconds = run.stallLimitSeconds;
        step.stallLimitGiven = true;
        step.args.insert(step.args.end(), {"--stall-limit", std::to_string(run.stallLimitSeconds)});
    }
}

}  // namespace

CliOptions StepOptions(const RecipeStep& step, const CliOptions& run, char id) {
    CliOptions options = step.options;
    options.ports = {run.Port()};
    options.id = id;
    options.idGiven = true;
    options.strict = step.options.strict || run.strict;
    options.trace = run.trace;
    options.progress = run.progress;
    options.statusFd = run.statusFd;
    // The run's records, so that the step's own check keeps its files from them.
    options.reportPath = run.reportPath;
    options.logPath = run.logPath;
    options.recipeName = run.file;
    options.recipeLine = step.line;
    // The words of the call that would run the step alone.
    options.args = {"--port", run.Port(), "--id", std::string(1, id)};
    options.args.insert(options.args.end(), step.options.args.begin(), step.options.args.end());
    TakeRunFlashOptions(options, run);
    return options;
}

namespace {

// Checks the recipe's lines on a main window of its own on a port that is
// never opened: the same pages, controls and readings as the run will meet.
class RecipeChecker {
public:
    RecipeChecker(const CliOptions& options, std::ostream& warnings)
        : m_options(options), m_warnings(warnings), m_folder(FolderOf(options.file)), m_window(m_session) {
        m_window.Create(nullptr);
    }

    std::optional<Recipe> Load(std::string* reason) {
        Recipe recipe;
        recipe.name = m_options.file;
        std::string problem;
        const std::optional<std::vector<std::string>> lines = ReadLines(m_options.file, &problem);
        if (!lines) {
            *reason = OneLine(m_options.file + ": " + problem);
            return std::nullopt;
        }
        m_id = m_options.id;
        for (size_t i = 0; i < lines->size(); ++i) {
            const auto number = static_cast<uint32_t>(i + 1);
            std::optional<RecipeStep> step = LineStep((*lines)[i], number, &problem);
            if (!problem.empty()) {
                *reason = OneLine(m_options.file + ":" + std::to_string(number) + ": " + problem);
                return std::nullopt;
            }
            if (step) recipe.steps.push_back(std::move(*step));
        }
        if (recipe.Count() == 0) {
            *reason = OneLine(m_options.file + ": no steps (only blank lines, comments or ID changes)");
            return std::nullopt;
        }
        return recipe;
    }

private:
    // The line's step; nothing for a blank line or a comment, and nothing
    // with `problem` set for a bad line.
    std::optional<RecipeStep> LineStep(const std::string& line, uint32_t number, std::string* problem) {
        if (*problem = CheckText(line); !problem->empty()) return std::nullopt;
        const std::optional<std::vector<std::string>> words = SplitWords(line, problem);
        if (!words || words->empty()) return std::nullopt;
        RecipeStep step;
        step.line = number;
        for (const std::string& word : *words) step.text += (step.text.empty() ? "" : " ") + word;
        if ((*words)[0] == "--id" && words->size() == 2) {
            if (!KnownId((*words)[1])) {
                *problem = "no such ID: " + (*words)[1];
                return std::nullopt;
            }
            step.newId = (*words)[1][0];
            m_id = *step.newId;
            return step;
        }
        if (*problem = RefuseRunOptions(*words); !problem->empty()) return std::nullopt;
        if (!ParseStep(*words, step, problem)) return std::nullopt;
        *problem = step.options.job != Job::None ? CheckJobFiles(StepOptions(step, m_options, m_id)) : CheckOnPage(step);
        if (!problem->empty()) return std::nullopt;
        return step;
    }

    static bool KnownId(const std::string& text) {
        return std::find(res::kIdEntries.begin(), res::kIdEntries.end(), text) != res::kIdEntries.end();
    }

    static std::string RefuseRunOptions(const std::vector<std::string>& words) {
        for (size_t i = 0; i < words.size(); ++i) {
            if (const auto refused = RunOnlyOptions().find(words[i]); refused != RunOnlyOptions().end()) return refused->second;
            if (words[i] == "--id") return "--id goes on a line of its own: it changes the ID for the steps after it";
            if (TakesValue(words[i])) ++i;  // a value may look like anything
        }
        return {};
    }

    // The line's words read as the command line reads them, on the run's
    // port under the ID in force; its files taken from the recipe's folder.
    bool ParseStep(const std::vector<std::string>& words, RecipeStep& step, std::string* problem) const {
        if (NamesRecipe(words)) {
            *problem = "a recipe does not run another recipe";
            return false;
        }
        CliOptions own;
        own.ports = {m_options.Port()};
        own.id = m_id;
        own.idGiven = true;
        *problem = ReadWords(words, own, [this](const std::string& word) { return Resolved(m_folder, word); });
        if (problem->empty()) *problem = CheckOptions(own);
        if (problem->empty() && !ConsoleJobOf(own.job).recipeStep) *problem = "a recipe's step is " + StepKinds();
        if (!problem->empty()) return false;
        step.options = std::move(own);
        if (step.options.job == Job::None) {
            step.run = PageRun{step.options.command, step.options.req, step.options.settings};
        }
        return true;
    }

    // The first word that is neither an option nor an option's value names
    // the job: a file may be called anything, "run" too.
    static bool NamesRecipe(const std::vector<std::string>& words) {
        for (size_t i = 0; i < words.size(); ++i) {
            if (TakesValue(words[i])) {
                ++i;
            } else if (words[i].rfind('-', 0) != 0) {
                return words[i] == ConsoleJobOf(Job::Recipe).name;
            }
        }
        return false;
    }

    // The command's page set as the line says, its files looked at.
    std::string CheckOnPage(RecipeStep& step) {
        CCommandPage& page = m_window.Page(step.run.command);
        for (ControlSetting& setting : step.run.settings) {
            if (IsFileEdit(page, setting.control)) setting.value = Resolved(m_folder, setting.value);
        }
        std::vector<std::string> readings;
        if (std::string reason = PrepareWindow(m_window, m_id, step.run, &readings); !reason.empty()) return reason;
        for (const std::string& reading : readings) {
            if (step.options.strict || m_options.strict) return reading + " (--strict)";
            m_warnings << kProgram << OneLine(m_options.file + ":" + std::to_string(step.line) + ": " + reading) << '\n';
        }
        CliOptions resolved = StepOptions(step, m_options, m_id);
        resolved.settings = step.run.settings;
        if (std::string reason = CheckCommandInput(resolved); !reason.empty()) return reason;
        return step.run.req ? std::string() : CheckPageSendFile(page);
    }

    static bool IsFileEdit(CCommandPage& page, int control) {
        const bool fileRow = control == res::file_rows::kSendFileEdit || control == res::file_rows::kReceiveFileEdit;
        return fileRow && dynamic_cast<toolkit::Edit*>(page.GetDlgItem(control)) != nullptr;
    }

    // A Set sends the page's send file: it must be there and hold the
    // payload (the flash page's image: within its limit).
    static std::string CheckPageSendFile(CCommandPage& page) {
        const auto* edit = dynamic_cast<toolkit::Edit*>(page.GetDlgItem(res::file_rows::kSendFileEdit));
        const auto* block = dynamic_cast<CBlockPage*>(&page);
        if (edit == nullptr || block == nullptr) return {};
        const std::string path = edit->GetWindowText();
        if (block->FixedPayloadLength() > 0) return CheckSendFile(path, block->FixedPayloadLength());
        if (std::string reason = CheckSendFile(path, 0); !reason.empty()) return reason;
        return CheckImageFile(path);
    }

    const CliOptions& m_options;
    std::ostream& m_warnings;
    std::string m_folder;
    char m_id = '1';
    UnitSession m_session;  // never opened
    CMainDlg m_window;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The console's side of a recipe's run: it opens the port, has the recipe
// runner go through the steps, runs each step (a command through the pages
// as a page job, a flash job on the same session) with its presentation,
// and says how each step and the run ended.
class RecipeRun final : public JobListener {
public:
    RecipeRun(const CliOptions& options, const Recipe& recipe, const ConsoleStreams& console, UnitSession* shared)
        : m_options(options), m_recipe(recipe), m_console(console), m_trace(TraceTo(console.err, options.trace)),
          m_session(shared != nullptr ? *shared : m_ownSession), m_shared(shared != nullptr) {
        for (const RecipeStep& step : recipe.steps) m_lines.push_back({step.line, step.newId});
    }

    int Run() {
        m_start = std::chrono::steady_clock::now();
        const bool opened = m_shared || OpenUnitPort(m_session, m_options, m_trace);
        if (!opened) {
            m_console.err << res::kCommPortOpenError << '\n';
            ReportPortProblem(m_options, m_console);
            m_tally.worst = 2;
        } else {
            RecipeRunner runner(m_session, *this);
            m_tally = runner.Run(m_lines, m_options.id, m_options.keepGoing, [this](CMainDlg& window, size_t index, char id) {
                return RunStep(window, m_recipe.steps[index], id);
            });
            if (!m_shared) m_session.Close();
            ReportLineFailure(m_session.LineFailure(), m_console);
        }
        const int signalNumber = platform::PendingTermination();
        if (signalNumber != 0 && !m_tally.stoppedInStep) {
            m_console.err << kProgram << "stopped by " << platform::TerminationName(signalNumber)
                          << (opened ? "; port released\n" : "\n");
        }
        Summary();
        return signalNumber != 0 ? platform::TerminationStatus(signalNumber) : m_tally.worst;
    }

    void OnStepEnded(uint32_t line, int status) override {
        if (m_console.listener != nullptr) m_console.listener->OnStepEnded(line, status);
        if (status == 0) return;
        m_console.err << kProgram << OneLine(m_recipe.name) << ':' << line << ": the step failed (exit status " << status
                      << ")\n"
                      << std::flush;
    }
    // Between steps nothing shows a box; a step's own presentation does.
    void OnProblem(ProblemKind, std::string_view text) override { m_console.err << text << '\n' << std::flush; }

private:
    int RunStep(CMainDlg& window, const RecipeStep& step, char id) {
        const CliOptions options = StepOptions(step, m_options, id);
        ConsoleStreams streams = m_console;
        streams.outPrefix = std::to_string(step.line) + ": ";
        if (options.job != Job::None) return RunFlashJob(options, streams, &m_session);
        const std::string start = UtcNow();
        ConsolePresenter presenter(options, streams);
        // The values were checked and their readings said before the port was opened.
        const PageJobResult result =
            RunPageStep(window, step.run, {.id = id, .strict = options.strict, .sayReadings = false}, presenter);
        int status = result.ExitStatus();
        if (const int signalNumber = platform::PendingTermination(); signalNumber != 0) {
            ReportInterruption(signalNumber, options, result, streams);
            status = platform::TerminationStatus(signalNumber);
        }
        status = StatusWithRecords(status, presenter.RecordLoss(), streams, presenter.Listener());
        const std::string loss = Report(start, step, options, result, presenter.RecordLoss(), status);
        return StatusWithRecords(status, loss, streams, presenter.Listener());
    }

    // "" when the step's record was filed (or none is kept), else why it was lost.
    std::string Report(const std::string& start, const RecipeStep& step, const CliOptions& options,
                       const PageJobResult& result, const std::string& recordLoss, int status) const {
        if (m_console.records == nullptr || !m_console.records->Reporting()) return {};
        StepRecord record = CommandRecord(start, options, step.run, result, recordLoss, m_session.LineFailure(), status);
        record.recipe = m_recipe.name;
        record.line = step.line;
        record.step = step.text;
        if (m_console.station != nullptr) record.station = *m_console.station;
        return m_console.records->Report(record);
    }

    void Summary() const {
        char time[32];
        std::snprintf(time, sizeof time, "%.1f s", SecondsSince(m_start));
        const size_t notRun = m_recipe.Count() - m_tally.done - m_tally.failed;
        m_console.err << OneLine(m_recipe.name) << ": " << m_recipe.Count() << " steps, " << m_tally.done << " done, "
                      << m_tally.failed << " failed, " << (notRun > 0 ? std::to_string(notRun) + " not run, " : "") << time
                      << '\n'
                      << std::flush;
    }

    const CliOptions& m_options;
    const Recipe& m_recipe;
    const ConsoleStreams& m_console;
    std::vector<RecipeLine> m_lines;
    LineTrace m_trace;
    UnitSession m_ownSession;
    UnitSession& m_session;  // its own, or the one it was given open
    bool m_shared;
    std::chrono::steady_clock::time_point m_start;
    RecipeTally m_tally;
};

}  // namespace

size_t Recipe::Count() const {
    return static_cast<size_t>(std::count_if(steps.begin(), steps.end(), [](const RecipeStep& s) { return !s.newId; }));
}

std::optional<Recipe> LoadRecipe(const CliOptions& options, std::string* reason, std::ostream& warnings) {
    RecipeChecker checker(options, warnings);
    return checker.Load(reason);
}

int RunRecipe(const CliOptions& options, const Recipe& recipe, const ConsoleStreams& console, UnitSession* shared) {
    RecipeRun run(options, recipe, console, shared);
    return run.Run();
}
