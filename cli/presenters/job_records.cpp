#include "cli/presenters/job_records.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "cli/presenters/console_reports.h"
#include "platform/append_file.h"
#include "platform/files.h"
#include "platform/system_error.h"
#include "platform/utf8_path.h"
#include "res/control_ids.h"
#include "res/version.h"

namespace {

using Json = nlohmann::ordered_json;  // the fields in the order written below

constexpr const char* kProgram = "tr-mx8qn-l_cli";

// A text nobody knows (no USB adapter, no digest, no failure) is null, so
// that every record has the same fields.
Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// As the operator writes an address for --address: hexadecimal, eight digits.
std::string AddressText(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(address));
    return text;
}

// The fields every record starts with: when, which program, which unit.
template <class Record>
Json UnitFields(const Record& record) {
    return {
        {"start", record.start},
        {"end", record.end},
        {"program", kProgram},
        {"version", std::string(res::kVersion)},
        {"port", record.port},
        {"device", record.device},
        {"usb", TextOrNull(record.usb)},
        {"unit_id", std::string(1, record.id)},
    };
}

// A job's record in a station says which unit of which slot it was.
void AddStationPlace(Json& object, const StationPlace& place) {
    if (place.unit == 0) return;
    object["station"] = Json{{"slot", place.slot}, {"unit", place.unit}, {"serial", TextOrNull(place.serial)}};
}

Json RecordObject(const JobRecord& record) {
    Json object = UnitFields(record);
    object.update(Json{
        {"job", record.job},
        {"image", record.image},
        {"length", record.length},
        {"sha256", TextOrNull(record.sha256)},
        {"address", AddressText(record.address)},
        {"pieces_done", record.piecesDone},
        {"pieces_total", record.piecesTotal},
        {"retries", record.retries},
        {"reconnects", record.reconnects},
        {"repaired", record.repaired},
        {"verify", record.verify},
    });
    if (record.verify == "differs" && record.firstDifference) object["first_difference"] = *record.firstDifference;
    object["exit_status"] = record.exitStatus;
    object["failure"] = TextOrNull(record.failure);
    if (record.line != 0) {
        object["recipe"] = record.recipe;
        object["line"] = record.line;
    }
    AddStationPlace(object, record.station);
    return object;
}

Json RecordObject(const StepRecord& record) {
    Json object = UnitFields(record);
    if (record.line != 0) {
        object["recipe"] = record.recipe;
        object["line"] = record.line;
        object["step"] = record.step;
    } else {
        object["job"] = "command";
        object["settings"] = record.settings;
    }
    object["command"] = record.command;
    object["mode"] = record.req ? "Req" : "Set";
    object["outcome"] = record.outcome;
    object["exit_status"] = record.exitStatus;
    object["failure"] = TextOrNull(record.failure);
    AddStationPlace(object, record.station);
    return object;
}

Json RecordObject(const StationRecord& record) {
    Json object = UnitFields(record);
    object.update(Json{
        {"job", "station"},
        {"slot", record.station.slot},
        {"unit", record.station.unit},
        {"serial", TextOrNull(record.station.serial)},
        {"arrival", record.arrival},
        {"leave", TextOrNull(record.leave)},
        {"unit_job", record.job},
        {record.job == "run" ? "recipe" : "image", record.file},
        {"result", record.result},
        {"exit_status", record.exitStatus},
        {"failure", TextOrNull(record.failure)},
    });
    return object;
}

template <class Record>
std::string JsonLine(const Record& record) {
    try {
        // Names and failure texts are bytes from outside (a file name, the
        // unit's reply): what is no UTF-8 becomes U+FFFD instead of an
        // exception; the rest stays as it is.
        return RecordObject(record).dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const Json::exception& error) {
        // Not expected with `replace`; a record that says so still parses.
        return Json{{"program", kProgram}, {"failure", std::string("record not written: ") + error.what()}}.dump(
            -1, ' ', true, Json::error_handler_t::replace);
    }
}

namespace fs = std::filesystem;

constexpr const char* kNoRecordFile = "it is no regular file or character device (a FIFO, a pipe, a block device?)";

// Why the file at `path` can take no records, as far as its name shows
// before it is opened; "" when it can (or does not exist yet). A folder is
// said by name: Windows would only say that access is denied.
std::string KindProblem(const std::string& path) {
    std::error_code error;
    const fs::file_type type = fs::status(platform::Utf8Path(path), error).type();
    switch (type) {
        case fs::file_type::directory: return "it is a folder";
        case fs::file_type::fifo:
        case fs::file_type::socket:
        case fs::file_type::block: return kNoRecordFile;
        default: return {};
    }
}

// `path` opened for `option`; -1 with `reason` set when it cannot be. The
// kind is looked at again on the descriptor: the name may have changed
// in between.
int OpenRecordFile(const char* option, const std::string& path, std::string& reason) {
    const auto refuse = [&](const std::string& why) {
        reason = OneLine(std::string(option) + ": cannot open " + path + ": " + why);
        return -1;
    };
    if (std::string problem = KindProblem(path); !problem.empty()) return refuse(problem);
    const int fd = platform::OpenFileForAppending(path);
    if (fd < 0) return refuse(platform::SystemErrorText(platform::LastSystemError()));
    if (platform::KindOfOpenFile(fd) == platform::OpenFileKind::Other) {
        platform::CloseFile(fd);
        return refuse(kNoRecordFile);
    }
    return fd;
}

// The same file: one device and inode, or for names that do not exist
// yet, one path once made absolute, its links resolved as far as they go.
bool SameFile(const std::string& a, const std::string& b) {
    const fs::path first = platform::Utf8Path(a);
    const fs::path second = platform::Utf8Path(b);
    std::error_code error;
    const bool firstThere = fs::exists(first, error);
    const bool secondThere = fs::exists(second, error);
    if (firstThere && secondThere) return platform::SameExistingFile(a, b);
    if (firstThere || secondThere) return false;
    std::error_code other;
    const fs::path left = fs::weakly_canonical(first, error);
    const fs::path right = fs::weakly_canonical(second, other);
    return !error && !other && left == right;
}

// What the run reads or writes besides its records, each with what it is to the run.
std::vector<std::pair<std::string, std::string>> RunFiles(const CliOptions& options) {
    std::vector<std::pair<std::string, std::string>> files;
    const auto add = [&files](std::string what, const std::string& path) {
        if (!path.empty()) files.emplace_back(std::move(what), path);
    };
    switch (options.job) {
        case Job::FlashWrite: add("the image", options.file); break;
        case Job::FlashRead: add("the receive file", options.file); break;
        case Job::Recipe: add("the recipe", options.file); break;
        case Job::Snapshot: add("the snapshot", options.file); break;
        case Job::Compare:
            add("snapshot A", options.file);
            add("snapshot B", options.otherFile);
            break;
        case Job::None:
        case Job::Station: break;
    }
    for (const ControlSetting& setting : options.settings) {
        if (setting.control == res::file_rows::kSendFileEdit) add("the send file", setting.value);
        if (setting.control == res::file_rows::kReceiveFileEdit) add("the receive file", setting.value);
    }
    for (const std::string& port : options.ports) add("the device of port " + port, PortDevice(port));
    return files;
}

}  // namespace

std::string RecordJson(const JobRecord& record) { return JsonLine(record); }

std::string RecordJson(const StepRecord& record) { return JsonLine(record); }

std::string RecordJson(const StationRecord& record) { return JsonLine(record); }

std::string CheckRecordPaths(const CliOptions& options) {
    const std::pair<const char*, const std::string*> records[] = {{"--report", &options.reportPath}, {"--log", &options.logPath}};
    // Both on one terminal (or /dev/null) is fine: only a file would be changed.
    std::error_code error;
    const bool device = fs::status(platform::Utf8Path(options.logPath), error).type() == fs::file_type::character;
    if (!options.reportPath.empty() && !options.logPath.empty() && !device && SameFile(options.reportPath, options.logPath)) {
        return OneLine("--report and --log name the same file: " + options.logPath);
    }
    for (const auto& [option, path] : records) {
        if (path->empty()) continue;
        for (const auto& [what, other] : RunFiles(options)) {
            if (SameFile(*path, other)) return OneLine(std::string(option) + ": " + *path + " is the same file as " + what + " (" + other + ")");
        }
    }
    return {};
}

RunRecords::~RunRecords() {
    std::lock_guard lock(m_lock);
    CloseFiles();
}

std::string RunRecords::Open(const CliOptions& options) {
    std::lock_guard lock(m_lock);
    CloseFiles();
    std::string reason;
    m_report.path = options.reportPath;
    m_log.path = options.logPath;
    for (File* file : {&m_report, &m_log}) {
        if (reason.empty() && !file->path.empty()) file->fd = OpenRecordFile(file->option, file->path, reason);
    }
    if (!reason.empty()) CloseFiles();
    return reason;
}

std::string RunRecords::Log(std::string_view prefix, std::string_view line) {
    if (!Logging()) return {};
    // The prefix is escaped too: it can hold a port's name as given.
    const std::string text = OneLine(std::string(prefix) + std::string(line));
    std::lock_guard lock(m_lock);
    // Stamped under the lock, so that the file's order is the times' order.
    return WriteLine(m_log, UtcNow() + ' ' + text + '\n');
}

std::string RunRecords::Report(const JobRecord& record) { return ReportLine(RecordJson(record)); }

std::string RunRecords::Report(const StepRecord& record) { return ReportLine(RecordJson(record)); }

std::string RunRecords::Report(const StationRecord& record) { return ReportLine(RecordJson(record)); }

std::string RunRecords::ReportLine(const std::string& json) {
    if (!Reporting()) return {};
    const std::string line = json + '\n';
    std::lock_guard lock(m_lock);
    return WriteLine(m_report, line);
}

std::string RunRecords::WriteLine(const File& file, const std::string& line) {
    // One write per line, so that an append by another process cannot land
    // inside it.
    errno = 0;
    if (platform::WriteFully(file.fd, line.data(), line.size()) == line.size()) return {};
    // A write that moves nothing and says nothing is a full medium too.
    const int error = errno != 0 ? errno : ENOSPC;
    const char* what = &file == &m_report ? "a record" : "a log line";
    return OneLine(std::string(file.option) + ": " + what + " could not be written to " + file.path + ": " +
                   std::generic_category().message(error));
}

void RunRecords::CloseFiles() {
    for (File* file : {&m_report, &m_log}) {
        if (file->fd >= 0) platform::CloseFile(file->fd);
        file->fd = -1;
    }
}
