#pragma once
// What a run keeps beyond its terminal: --report appends one JSON object a
// line (JSON Lines) for each unit and job, --log appends every log line with
// its time. One RunRecords serves every unit of a run (several units write
// from their own threads); a line is never split or interleaved.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options/cli_options.h"
#include "jobs/job_record.h"

class RunRecords {
public:
    RunRecords() = default;
    ~RunRecords();
    RunRecords(const RunRecords&) = delete;
    RunRecords& operator=(const RunRecords&) = delete;

    // Opens the files `options` asks for, for appending (created when
    // missing, mode 0644 less the umask on Linux); "" when all is well,
    // else the reason, before any port is opened: "--report: cannot open
    // PATH: " and the system's words, or what the file is ("it is a
    // folder"). A record file is a regular file or a character device (a
    // terminal, /dev/null, /dev/stderr on one); a FIFO or a pipe is
    // refused, since a reader that stops would hold the job and its port,
    // and so is a block device. Opening never waits. A refusal leaves
    // neither file open.
    std::string Open(const CliOptions& options);
    bool Reporting() const { return m_report.fd >= 0; }
    bool Logging() const { return m_log.fd >= 0; }

    // Each returns "" when the line went whole into its file (or the file
    // is not kept), else that it was lost and why ("--report: a record
    // could not be written to PATH: No space left on device").
    // One log line: "2026-12-15T23:55:14.123Z " + prefix + the line as the
    // command wrote it (control bytes written as \xNN).
    std::string Log(std::string_view prefix, std::string_view line);
    // The record as one JSON object on one line.
    std::string Report(const JobRecord& record);
    std::string Report(const StepRecord& record);
    std::string Report(const StationRecord& record);

private:
    struct File {
        const char* option;
        std::string path;
        int fd = -1;
    };
    std::string ReportLine(const std::string& json);
    // Both with m_lock held.
    std::string WriteLine(const File& file, const std::string& line);
    void CloseFiles();

    std::mutex m_lock;
    File m_report{"--report", {}};
    File m_log{"--log", {}};
};

// Refuses, before anything is opened, a record file that is the same file
// (the same device and inode; the same path when it does not exist yet) as
// the other record file or as anything else the run reads or writes: the
// image, the receive file, the recipe, a snapshot, a file named on a page's
// file row, a port's device. Appending to one of those would change it. ""
// when all is well, else the reason.
std::string CheckRecordPaths(const CliOptions& options);

// The record as the JSON object --report writes (without the line end),
// its fields in this order:
//   start, end           string, as UtcNow
//   program, version     string: "tr-mx8qn-l_cli", the project's version
//   port, device         string
//   usb                  string, null when not known
//   unit_id              string of one character ("1")
//   job, image           string
//   length               number
//   sha256               string of 64 hexadecimal digits, null when not known
//   address              string, "0x" and eight upper-case hexadecimal
//                        digits ("0x00100000"), as --address takes it
//   pieces_done, pieces_total, retries
//                        number
//   repaired             array of numbers (piece numbers), [] when none
//   verify               string: "verified", "differs" or "not run"
//   first_difference     number; only with "differs", where it is known
//   exit_status          number
//   failure              string, null when the job did not fail
//   recipe, line         string, number: only for a recipe's step
//   station              object, only for a unit of a station: slot (string,
//                        the port as given), unit (number in the slot, from
//                        1), serial (string, null when none was scanned)
// Texts that are no UTF-8 (a file name, bytes of the unit's reply) have
// U+FFFD where a byte is no UTF-8; control bytes are JSON escapes.
std::string RecordJson(const JobRecord& record);

// A command, as the object --report writes:
//   start, end, program, version, port, device, usb, unit_id   as above
// a recipe's step:
//   recipe               string, as given
//   line                 number, from 1
//   step                 string: the line's words, as the recipe gave them
// one call's command:
//   job                  string: "command"
//   settings             array of strings: the --set values, "N=VALUE"
// both:
//   command              string: the command's code ("IA1")
//   mode                 string: "Set" or "Req"
//   outcome              string: "complete", "not-started", "file-error",
//                        "refused", "line-failure" or "stopped"
//   exit_status          number
//   failure              string, null when the step did not fail
std::string RecordJson(const StepRecord& record);

// A unit's stay in a station, as the object --report writes once the unit
// has left (or the station ended with it on the fixture):
//   start, end, program, version, port, device, usb, unit_id   as above,
//                        start and end those of the unit's job
//   job                  string: "station"
//   slot, unit, serial   as in a job's "station" object
//   arrival              string: when the unit first answered
//   leave                string: when it was taken away; null when the
//                        station ended (Ctrl+C, --count, the slot stopped)
//                        with the unit on the fixture
//   unit_job             string: "flash-write" or "run"
//   image or recipe      string: as given
//   result               string: "PASS", "FAIL", or "STOPPED" when Ctrl+C or
//                        SIGTERM ended the station during the unit's job
//   exit_status          number: the unit's job's
//   failure              string, null when the unit passed
std::string RecordJson(const StationRecord& record);
