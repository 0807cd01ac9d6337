#include "cli/job_records.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/append_file.h"
#include "platform/files.h"
#include "platform/system_error.h"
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
    return object;
}

Json RecordObject(const StepRecord& record) {
    Json object = UnitFields(record);
    object["recipe"] = record.recipe;
    object["line"] = record.line;
    object["step"] = record.step;
    object["command"] = record.command;
    object["mode"] = record.req ? "Req" : "Set";
    object["outcome"] = record.outcome;
    object["exit_status"] = record.exitStatus;
    object["failure"] = TextOrNull(record.failure);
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

// `path` opened for `option`; -1 with `reason` set when it cannot be. A
// folder is refused by name: Windows would only say that access is denied.
int OpenRecordFile(const char* option, const std::string& path, std::string& reason) {
    const auto refuse = [&](const std::string& why) {
        reason = OneLine(std::string(option) + ": cannot open " + path + ": " + why);
        return -1;
    };
    if (platform::IsFolder(path)) return refuse("it is a folder");
    const int fd = platform::OpenFileForAppending(path);
    if (fd < 0) return refuse(platform::SystemErrorText(platform::LastSystemError()));
    return fd;
}

}  // namespace

std::string UtcText(std::chrono::system_clock::time_point time) {
    // The calendar of <chrono>, not gmtime: no locale, no time zone, and
    // the same on every host's C library.
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const auto day = floor<days>(milliseconds);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::milliseconds> clock{milliseconds - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

std::string UtcNow() { return UtcText(std::chrono::system_clock::now()); }

std::string RecordJson(const JobRecord& record) { return JsonLine(record); }

std::string RecordJson(const StepRecord& record) { return JsonLine(record); }

RunRecords::~RunRecords() {
    std::lock_guard lock(m_lock);
    CloseFiles();
}

std::string RunRecords::Open(const CliOptions& options) {
    std::lock_guard lock(m_lock);
    CloseFiles();
    std::string reason;
    if (!options.reportPath.empty()) m_report = OpenRecordFile("--report", options.reportPath, reason);
    if (reason.empty() && !options.logPath.empty()) m_log = OpenRecordFile("--log", options.logPath, reason);
    if (!reason.empty()) CloseFiles();
    return reason;
}

void RunRecords::Log(std::string_view prefix, std::string_view line) {
    if (!Logging()) return;
    // The prefix is escaped too: it can hold a port's name as given.
    const std::string text = OneLine(std::string(prefix) + std::string(line));
    std::lock_guard lock(m_lock);
    // Stamped under the lock, so that the file's order is the times' order.
    WriteLine(m_log, UtcNow() + ' ' + text + '\n');
}

void RunRecords::Report(const JobRecord& record) { ReportLine(RecordJson(record)); }

void RunRecords::Report(const StepRecord& record) { ReportLine(RecordJson(record)); }

void RunRecords::ReportLine(const std::string& json) {
    if (!Reporting()) return;
    const std::string line = json + '\n';
    std::lock_guard lock(m_lock);
    WriteLine(m_report, line);
}

void RunRecords::WriteLine(int fd, const std::string& line) {
    // One write per line, so that an append by another process cannot land
    // inside it. A record that cannot be written is lost: the run's outcome
    // stays what the unit's job made it.
    platform::WriteFully(fd, line.data(), line.size());
}

void RunRecords::CloseFiles() {
    for (int* fd : {&m_report, &m_log}) {
        if (*fd >= 0) platform::CloseFile(*fd);
        *fd = -1;
    }
}
