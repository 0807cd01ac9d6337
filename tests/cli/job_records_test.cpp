// The records a run files: --report's JSON lines read back with a JSON
// parser, --log's time-stamped lines, the files' refusals, and several
// units writing at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli/presenters/job_records.h"
#include "res/version.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Describes 24 characters, from the year to the "Z". The tests below cut stamps off a log line
// with substr(0, 24), so a change of the stamp's width has to be made there as well.
const std::regex kTimeStamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");

// A record with a value set for every field a job fills in, so that one dropped on the way to JSON
// shows. Other tests write it too, but they compare against RecordJson of it or change their own
// copy; only EveryFieldReadsBackWithItsType spells the values out again.
JobRecord WriteThatDiffered() {
    JobRecord record;
    record.start = "2026-12-15T23:55:14.123Z";
    record.end = "2026-12-15T23:57:01.007Z";
    record.port = "COM3";
    record.device = "/dev/ttyUSB0";
    record.usb = "0403:6001 A10K3XYZ";
    record.id = 'B';
    record.job = "flash-write";
    record.image = "画像/image.rbf";
    record.length = 5'000'000'000ULL;  // past 32 bits
    record.sha256 = std::string(64, 'a');
    record.address = 0x00100000;
    record.piecesDone = 20;
    record.piecesTotal = 20;
    record.retries = 3;
    record.reconnects = 1;
    record.repaired = {4, 17};
    record.verify = "differs";
    // 2^32, one past the largest 32-bit number: cut to 32 bits it would read back as 0.
    record.firstDifference = 4'294'967'296ULL;
    record.exitStatus = 1;
    record.failure = "verify: the unit's flash differs from the image";
    return record;
}

// The false turns the parser's exceptions off: a bad line gives a discarded value, which fails the
// test here with the line shown. The test goes on after that, so a caller that needs an object
// checks for one itself.
json Parsed(const std::string& line) {
    json value = json::parse(line, nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << line;
    return value;
}

// The json object keeps its keys sorted, so this gives their names but not the order they had in
// the line.
std::vector<std::string> Keys(const json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

TEST(RecordJson, EveryFieldReadsBackWithItsType) {
    const std::string line = RecordJson(WriteThatDiffered());
    // The record is a line without its end; the "\n" is put there when it is written to the file.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const json record = Parsed(line);
    const std::set<std::string> keys = {"start",       "end",         "program", "version",  "port",
                                        "device",      "usb",         "unit_id", "job",      "image",
                                        "length",      "sha256",      "address", "pieces_done",
                                        "pieces_total", "retries",    "reconnects", "repaired", "verify",  "first_difference",
                                        "exit_status", "failure"};
    const std::vector<std::string> found = Keys(record);
    // Compared as whole sets, so a field too many fails just as a missing one does. A new field in
    // the record has to be added to the list above.
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), keys);
    EXPECT_EQ(found.size(), keys.size());
    EXPECT_EQ(record["start"], "2026-12-15T23:55:14.123Z");
    EXPECT_EQ(record["end"], "2026-12-15T23:57:01.007Z");
    EXPECT_EQ(record["program"], "tr-mx8qn-l_cli");
    EXPECT_EQ(record["version"], std::string(res::kVersion));
    EXPECT_EQ(record["port"], "COM3");
    EXPECT_EQ(record["device"], "/dev/ttyUSB0");
    EXPECT_EQ(record["usb"], "0403:6001 A10K3XYZ");
    EXPECT_EQ(record["unit_id"], "B");
    EXPECT_EQ(record["job"], "flash-write");
    EXPECT_EQ(record["image"], "画像/image.rbf");
    // The comparison below would also accept 5000000000.0, since the JSON library compares numbers
    // by value across their types. This line is what holds the field to a whole number without a
    // sign.
    EXPECT_TRUE(record["length"].is_number_unsigned());
    EXPECT_EQ(record["length"], 5'000'000'000ULL);
    EXPECT_EQ(record["sha256"], std::string(64, 'a'));
    // The address is filed as text in hex, unlike the other numbers of the record.
    EXPECT_EQ(record["address"], "0x00100000");
    EXPECT_EQ(record["pieces_done"], 20);
    EXPECT_EQ(record["pieces_total"], 20);
    EXPECT_EQ(record["retries"], 3);
    EXPECT_EQ(record["reconnects"], 1);
    EXPECT_EQ(record["repaired"], json::array({4, 17}));
    EXPECT_EQ(record["verify"], "differs");
    EXPECT_EQ(record["first_difference"], 4'294'967'296ULL);
    // As with the length: 1.0 would equal 1, so the type is asked for separately.
    EXPECT_TRUE(record["exit_status"].is_number_integer());
    EXPECT_EQ(record["exit_status"], 1);
    EXPECT_EQ(record["failure"], "verify: the unit's flash differs from the image");
}

// Two ways of saying "not known" are held apart: a text that is not known stays in the record as
// null, while first_difference is left out altogether. It appears when verify is "differs" and a
// position is set; either one missing is enough to drop it.
TEST(RecordJson, UnknownTextsAreNullAndTheFirstDifferenceGoesWithDiffers) {
    JobRecord record;
    record.job = "flash-read";
    record.verify = "not run";
    record.firstDifference = 12;  // not a verify that differed: left out
    const json parsed = Parsed(RecordJson(record));
    // Indexing a const json needs the key to be there, so these fields have to be written even
    // when they have no value.
    for (const char* key : {"usb", "sha256", "failure"}) EXPECT_TRUE(parsed[key].is_null()) << key;
    EXPECT_FALSE(parsed.contains("first_difference"));
    // Nothing repaired is an empty array, not null, so a reader can go through it without a check.
    EXPECT_EQ(parsed["repaired"], json::array());
    EXPECT_EQ(parsed["exit_status"], 0);
    // The id was not set above: "1" is what an untouched record carries.
    EXPECT_EQ(parsed["unit_id"], "1");

    record.verify = "differs";
    record.firstDifference.reset();  // differs, but where is not known
    EXPECT_FALSE(Parsed(RecordJson(record)).contains("first_difference"));
}

TEST(RecordJson, AddressesAreEightHexDigits) {
    // 0 and 0x00100000 need leading zeros to reach eight digits, 0xABCDEF01 shows that the letters
    // are capitals, and 0xFFFFFFFF is the largest address 32 bits hold.
    const std::pair<uint32_t, const char*> rows[] = {
        {0, "0x00000000"}, {0x00100000, "0x00100000"}, {0xABCDEF01, "0xABCDEF01"}, {0xFFFFFFFF, "0xFFFFFFFF"}};
    for (const auto& [address, text] : rows) {
        JobRecord record;
        record.address = address;
        EXPECT_EQ(Parsed(RecordJson(record))["address"], text);
    }
}

TEST(RecordJson, BytesFromOutsideNeverBreakTheLine) {
    // A file name that is no UTF-8 (Latin-1 bytes), and a failure text with
    // the unit's bytes in it: a carriage return, an escape, a line end.
    JobRecord record;
    // In UTF-8, E9 opens a sequence of three bytes, which the "-" breaks off. The "-" must outlive
    // the replacement, and the ends_with check below asks for it. The "-" and the "." also end the
    // hex escapes in this literal.
    record.image = "caf\xE9-\xFF\xFE.bin";
    record.failure = "unexpected reply: @1 \x01\x1B[2J\r\nnext";
    // The length is given because a plain literal would end at the NUL: C, O, M, 1, NUL and x make
    // 6.
    record.port = std::string("COM1\0x", 6);
    const std::string line = RecordJson(record);
    // Without the cast, bytes above 0x7F would be negative where char is signed, and would fail
    // here although they are allowed in the line.
    for (const char c : line) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "a raw control byte in " << line;
    const json parsed = Parsed(line);
    const std::string image = parsed["image"];
    EXPECT_TRUE(image.starts_with("caf")) << image;
    EXPECT_TRUE(image.ends_with("-\xEF\xBF\xBD\xEF\xBF\xBD.bin")) << image;  // each stray byte one U+FFFD
    EXPECT_NE(image.find("\xEF\xBF\xBD"), std::string::npos);
    // This text is valid UTF-8, control bytes included, so it must come back byte for byte:
    // escaped in the line, with nothing replaced or dropped.
    EXPECT_EQ(parsed["failure"], record.failure);
    EXPECT_EQ(parsed["port"], record.port);
}

TEST(UtcText, CalendarAndMilliseconds) {
    using namespace std::chrono;
    // Builds a time from calendar parts. Microseconds are finer than the milliseconds printed,
    // which is what lets a row tell cutting from rounding.
    const auto at = [](year_month_day date, hours h, minutes m, seconds s, microseconds us) {
        return system_clock::time_point(sys_days(date) + h + m + s + us);
    };
    // Besides the epoch, the rows hold a leap day, a 7 ms part that needs its zeros (".007"), and
    // 2038-01-19T03:14:08, the first second a signed 32-bit count can no longer hold.
    const std::pair<system_clock::time_point, const char*> rows[] = {
        {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
        {at(2026y / 12 / 15, 23h, 55min, 14s, 123'000us), "2026-12-15T23:55:14.123Z"},
        {at(2024y / 2 / 29, 0h, 0min, 0s, 7'000us), "2024-02-29T00:00:00.007Z"},
        // Cut, not rounded: 59.9999 s stays in its second, its minute, its year.
        {at(2025y / 12 / 31, 23h, 59min, 59s, 999'999us), "2025-12-31T23:59:59.999Z"},
        {at(2038y / 1 / 19, 3h, 14min, 8s, 0us), "2038-01-19T03:14:08.000Z"},
    };
    for (const auto& [time, text] : rows) EXPECT_EQ(UtcText(time), text);
    EXPECT_TRUE(std::regex_match(UtcNow(), kTimeStamp)) << UtcNow();
}

// A folder of the test's own, removed afterwards.
class RecordFiles : public ::testing::Test {
protected:
    // The test's name and a clock count go into the folder's name, so that tests running side by
    // side or again do not meet in one folder. NothingAskedNothingWritten relies on starting with
    // an empty one.
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = fs::temp_directory_path() /
                   ("trmx-records-" + std::string(test->name()) + "-" +
                    std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        std::error_code ignored;
        // One test takes the write permission from the folder, and without it the files inside
        // could not be removed. It is given back first. Errors go into a code, so cleaning up
        // throws nothing over the test's own result.
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_folder, ignored);
    }

    std::string PathOf(const std::string& name) const { return (m_folder / name).string(); }

    // Read as binary, since a text stream on Windows would turn "\r\n" into "\n" and hide a
    // carriage return the tests look for. A file that cannot be opened reads as empty.
    static std::string Contents(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The file's lines, each with its "\n" taken off; a last line without
    // one is a broken line and fails.
    static std::vector<std::string> Lines(const std::string& path) {
        const std::string text = Contents(path);
        EXPECT_TRUE(text.empty() || text.back() == '\n') << "the file does not end in a whole line";
        std::vector<std::string> lines;
        // For "a\nb\n" the first turn finds the end at 1 and takes "a", the second starts at 2 and
        // takes "b", and the third starts at 4, finds nothing and stops.
        for (size_t begin = 0, end = 0; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
            lines.push_back(text.substr(begin, end - begin));
        }
        return lines;
    }

    // An empty path means that record is not asked for. Tests that need a job, a file or ports set
    // them on the result.
    static CliOptions Asking(const std::string& report, const std::string& log) {
        CliOptions options;
        options.reportPath = report;
        options.logPath = log;
        return options;
    }

    fs::path m_folder;
};

TEST_F(RecordFiles, OpenRefusesWhatItCannotAppendTo) {
    fs::create_directories(m_folder / "a folder");
    const std::string missing = PathOf("no such folder/run.jsonl");
    const std::string folder = PathOf("a folder");
    struct Row {
        CliOptions options;
        std::string start;  // of the reason; the system's own words follow
        // Left "" where the cause is in the system's words, which differ between hosts. Every text
        // ends with "", so for those rows the size check in the loop is what asks for a cause.
        const char* end;
    };
    // In the last row the report could be opened and the log could not: the refusal must leave
    // Reporting() false as well, not just Logging().
    const Row rows[] = {
        {Asking(missing, ""), "--report: cannot open " + missing + ": ", ""},
        {Asking("", missing), "--log: cannot open " + missing + ": ", ""},
        {Asking(folder, ""), "--report: cannot open " + folder + ": ", "it is a folder"},
        {Asking(PathOf("fine.jsonl"), folder), "--log: cannot open " + folder + ": ", "it is a folder"},
    };
    for (const Row& row : rows) {
        RunRecords records;
        const std::string reason = records.Open(row.options);
        EXPECT_TRUE(reason.starts_with(row.start)) << reason;
        EXPECT_TRUE(reason.ends_with(row.end)) << reason;
        EXPECT_GT(reason.size(), row.start.size()) << "no cause given: " << reason;
        // Refused is refused as a whole: nothing half open stays.
        EXPECT_FALSE(records.Reporting());
        EXPECT_FALSE(records.Logging());
    }
#ifndef _WIN32
    RunRecords records;
    // The system's wording is compared in full here, which the rows above leave open because they
    // run on Windows too.
    EXPECT_EQ(records.Open(Asking(missing, "")), "--report: cannot open " + missing + ": No such file or directory");
#endif
}

TEST_F(RecordFiles, ControlBytesInTheNameStayOutOfTheReason) {
    RunRecords records;
    // The folder named in the path does not exist, so Open has to refuse and quote the path. The
    // escape byte and the line end in it must come out as the visible texts \x1B and \n, or they
    // would act on the terminal that shows the reason.
    const std::string reason = records.Open(Asking(PathOf("gone\x1B[2J/\n.jsonl"), ""));
    EXPECT_NE(reason.find("gone\\x1B[2J/\\n.jsonl"), std::string::npos) << reason;
}

#ifndef _WIN32
TEST_F(RecordFiles, OpenRefusesAFolderItMayNotWriteIn) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes in a read-only folder all the same";
    // Read and execute let the path be looked up but no file be made in it. This replaces the
    // folder's permissions; TearDown adds the owner's rights again.
    fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
    RunRecords records;
    const std::string path = PathOf("run.jsonl");
    EXPECT_EQ(records.Open(Asking(path, "")), "--report: cannot open " + path + ": Permission denied");
}

TEST_F(RecordFiles, ANewFileIsReadableByAll) {
    // The mode of a new file depends on the process's mask, so it is fixed for the Open: 0666
    // without the bits of 022 is 0644. The mask is shared by the whole process and is put back
    // before the first ASSERT that could leave the test.
    const mode_t mask = ::umask(022);
    RunRecords records;
    EXPECT_EQ(records.Open(Asking(PathOf("run.jsonl"), PathOf("run.log"))), "");
    ::umask(mask);
    for (const char* name : {"run.jsonl", "run.log"}) {
        struct stat info {};
        ASSERT_EQ(::stat(PathOf(name).c_str(), &info), 0) << name;
        // The type bits are masked off and the rest compared exactly: a file for the owner alone
        // (0600) fails, and so does one with execute bits.
        EXPECT_EQ(info.st_mode & 0777, 0644u) << name;
    }
}
#endif

TEST_F(RecordFiles, RecordsAndLogLinesAreAppended) {
    const std::string report = PathOf("run.jsonl");
    const std::string log = PathOf("run.log");
    // The stream is a temporary, closed at the end of the statement, so the earlier line is in the
    // file before Open sees it.
    std::ofstream(report, std::ios::binary) << "{\"earlier\":true}\n";
    std::ofstream(log, std::ios::binary) << "an earlier line\n";
    {
        RunRecords records;
        ASSERT_EQ(records.Open(Asking(report, log)), "");
        EXPECT_TRUE(records.Reporting());
        EXPECT_TRUE(records.Logging());
        records.Report(WriteThatDiffered());
        records.Log("COM3: ", "Transfer [1/20]");
    }
    const std::vector<std::string> reported = Lines(report);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], "{\"earlier\":true}");
    // The line in the file is what RecordJson gives, with nothing added but the line end that
    // Lines takes off.
    EXPECT_EQ(reported[1], RecordJson(WriteThatDiffered()));
    const std::vector<std::string> logged = Lines(log);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "an earlier line");
    // The stamp is the time of the call, so only what follows it can be compared.
    EXPECT_TRUE(logged[1].ends_with(" COM3: Transfer [1/20]")) << logged[1];
    // JSON Lines on every host: "\n" alone ends a line.
    EXPECT_EQ(Contents(report).find('\r'), std::string::npos);
    EXPECT_EQ(Contents(log).find('\r'), std::string::npos);
}

TEST_F(RecordFiles, NothingAskedNothingWritten) {
    // Report and Log may be called when nothing was asked for, so a caller need not look at
    // Reporting() or Logging() first.
    RunRecords records;
    EXPECT_EQ(records.Open(CliOptions{}), "");
    EXPECT_FALSE(records.Reporting());
    EXPECT_FALSE(records.Logging());
    records.Report(JobRecord{});
    records.Log("", "a line for no file");
    EXPECT_TRUE(fs::is_empty(m_folder));
}

TEST_F(RecordFiles, LogLinesAreStampedPrefixedAndEscaped) {
    struct Row {
        const char* prefix;
        std::string line;
        const char* written;  // after the time and its blank
    };
    // The prefix is escaped like the line, as the last row shows, and that row also has an empty
    // line, which is still written. Text outside ASCII passes unchanged. The row with a NUL gives
    // its length, 9, because a plain literal would end at the NUL.
    const Row rows[] = {
        {"", "@1 0", "@1 0"},
        {"COM3: ", "@1 0\r", "COM3: @1 0\\r"},
        {"COM4: ", "two\nlines\tand a tab", "COM4: two\\nlines\\tand a tab"},
        {"", std::string("\x1B[2J\x7F\0end", 9), "\\x1B[2J\\x7F\\x00end"},
        {"ＣＯＭ: ", "個別ｸﾛｯｸ", "ＣＯＭ: 個別ｸﾛｯｸ"},
        {"/dev/tty\x01: ", "", "/dev/tty\\x01: "},
    };
    const std::string log = PathOf("run.log");
    {
        RunRecords records;
        ASSERT_EQ(records.Open(Asking("", log)), "");
        for (const Row& row : rows) records.Log(row.prefix, row.line);
    }
    const std::vector<std::string> lines = Lines(log);
    ASSERT_EQ(lines.size(), std::size(rows));
    // The "." of this regex matches neither "\r" nor "\n", so a raw carriage return left in a line
    // fails the match as well.
    const std::regex shape(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) (.*))");
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(lines[i], parts, shape)) << lines[i];
        EXPECT_EQ(parts[2].str(), rows[i].written);
        // Stamped in the order written: the stamps never go back.
        if (i > 0) {
            // The stamps have one width and run from year down to millisecond, so comparing them
            // as text compares them as times. Equal is allowed, since two lines can fall in one
            // millisecond.
            EXPECT_LE(lines[i - 1].substr(0, 24), parts[1].str());
        }
    }
}

// Eight threads share one RunRecords and write 150 records and 150 log lines each. Every unit
// fills its lines with a letter of its own, so a piece of another unit's line shows up as a wrong
// letter.
TEST_F(RecordFiles, UnitsWritingAtOnceLeaveWholeLines) {
    // Stays below 10: the check of the log reads the unit from one character of the line.
    constexpr int kUnits = 8;
    constexpr int kLinesEach = 150;
    const std::string report = PathOf("run.jsonl");
    const std::string log = PathOf("run.log");
    RunRecords records;
    ASSERT_EQ(records.Open(Asking(report, log)), "");
    std::vector<std::thread> units;
    for (int unit = 0; unit < kUnits; ++unit) {
        units.emplace_back([&records, unit] {
            // Each thread changes a record of its own; the RunRecords alone is shared.
            JobRecord record = WriteThatDiffered();
            record.port = "COM" + std::to_string(unit + 1);
            // Long enough that a line written in parts would show it.
            record.failure = std::string(3000, static_cast<char>('a' + unit));
            for (int n = 0; n < kLinesEach; ++n) {
                record.piecesDone = static_cast<uint32_t>(n);
                records.Report(record);
                records.Log(record.port + ": ", record.failure + " " + std::to_string(n));
            }
        });
    }
    for (std::thread& unit : units) unit.join();

    // The records are read while the RunRecords is still open, so a line has to be in the file
    // once Report or Log has returned. For each unit the distinct piece numbers are gathered: 0 to
    // 149 make 150, and fewer means that a record was lost.
    std::vector<std::set<uint32_t>> reportedPieces(kUnits);
    for (const std::string& line : Lines(report)) {
        const json parsed = Parsed(line);
        // Stops at a broken line, as looking up a field in something that is no object would
        // throw.
        ASSERT_TRUE(parsed.is_object()) << line.substr(0, 200);
        // "COM3" gives "3" and so index 2.
        const int unit = std::stoi(parsed["port"].get<std::string>().substr(3)) - 1;
        EXPECT_EQ(parsed["failure"], std::string(3000, static_cast<char>('a' + unit)));
        reportedPieces[unit].insert(parsed["pieces_done"].get<uint32_t>());
    }
    for (const auto& pieces : reportedPieces) EXPECT_EQ(pieces.size(), static_cast<size_t>(kLinesEach));

    // Checked by hand: std::regex would recurse once per byte of a long line.
    std::vector<int> logged(kUnits, 0);
    for (const std::string& line : Lines(log)) {
        // 24 characters of stamp, 5 of " COM1" and 2 of ": " make 31. A longer line lets the fixed
        // positions below be read without running past its end.
        ASSERT_GT(line.size(), 31u) << line;
        EXPECT_TRUE(std::regex_match(line.substr(0, 24), kTimeStamp)) << line.substr(0, 40);
        ASSERT_EQ(line.substr(24, 4), " COM") << line.substr(0, 40);
        // The stamp takes places 0 to 23 and " COM" 24 to 27, so the port's digit is at 28: '1'
        // gives unit 0.
        const int unit = line[28] - '1';
        ASSERT_TRUE(unit >= 0 && unit < kUnits) << line.substr(0, 40);
        const std::string rest = line.substr(29);
        const std::string text = ": " + std::string(3000, static_cast<char>('a' + unit)) + " ";
        ASSERT_TRUE(rest.starts_with(text)) << line.substr(0, 40);
        const std::string number = rest.substr(text.size());
        // Nothing but digits may follow the letters; a second line run into this one would bring
        // its own stamp with it.
        EXPECT_TRUE(!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) << number;
        ++logged[unit];
    }
    // These are counts of lines, not sets, so a line written twice fails here just as a lost one
    // does.
    for (const int count : logged) EXPECT_EQ(count, kLinesEach);
}

#ifndef _WIN32
// A FIFO, with or without a reader, and a pipe are no record files: a
// reader that stops would hold the job and its port. Refused at once (a
// hang here is the fault); a character device takes records.
TEST_F(RecordFiles, OpenTakesFilesAndCharacterDevicesOnlyAndNeverWaits) {
    const std::string fifo = PathOf("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string reason = "--report: cannot open " + fifo + ": it is no regular file or character device";
    // Without a reader, a write-only open that does not wait fails by itself. With one it
    // succeeds, so there the kind of file has to be the ground for refusing. Both must give the
    // same reason.
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "a reader there" : "no reader");
        // O_NONBLOCK keeps the test's own open from waiting for a writer.
        const int readerFd = reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        RunRecords records;
        EXPECT_TRUE(records.Open(Asking(fifo, "")).starts_with(reason));
        if (readerFd >= 0) ::close(readerFd);
    }
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // The pipe has no name in the file system; its write end is reached as a path through /dev/fd.
    const std::string pipePath = "/dev/fd/" + std::to_string(pipeEnds[1]);
    RunRecords piped;
    EXPECT_TRUE(piped.Open(Asking("", pipePath)).starts_with("--log: cannot open " + pipePath + ": it is no regular file"));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    RunRecords discarded;
    // Both records may go to one character device, and an empty return means the line was taken.
    EXPECT_EQ(discarded.Open(Asking("/dev/null", "/dev/null")), "");
    EXPECT_EQ(discarded.Report(WriteThatDiffered()), "");
    EXPECT_EQ(discarded.Log("", "a line"), "");
}

// A line the file does not take is said lost, with the file and the cause.
TEST_F(RecordFiles, ALineThatCannotBeWrittenIsSaidLost) {
    RunRecords records;
    // On Linux /dev/full can be opened, and every write to it fails for want of space. So Open
    // succeeds here and the loss is told by Report and Log themselves, each in its own words.
    ASSERT_EQ(records.Open(Asking("/dev/full", "/dev/full")), "");
    EXPECT_EQ(records.Report(WriteThatDiffered()), "--report: a record could not be written to /dev/full: No space left on device");
    EXPECT_EQ(records.Log("COM1: ", "@1 0"), "--log: a log line could not be written to /dev/full: No space left on device");
}

// A record file may be no file the run reads or writes besides: checked
// by device and inode, and by path for files still to be made.
TEST_F(RecordFiles, ARecordFileThatIsAnotherFileOfTheRunIsRefused) {
    const std::string image = PathOf("image.bin");
    std::ofstream(image) << "image";
    fs::create_symlink(image, PathOf("link.bin"));
    fs::create_hard_link(image, PathOf("hard.bin"));
    // An ordinary file plays the port's device: the check compares files and does not need a real
    // port.
    const std::string other = PathOf("other.bin");
    std::ofstream(other) << "other";
    // Every run made here names the same port, so each row also goes through the comparison with
    // the port's device.
    const auto run = [&](Job job, const std::string& file, const std::string& report, const std::string& log) {
        CliOptions options = Asking(report, log);
        options.job = job;
        options.file = file;
        options.ports = {other};
        return options;
    };
    CliOptions withSettings = run(Job::None, "", PathOf("r.jsonl"), PathOf("new.txt"));
    // The file does not exist yet and is spelled in two ways, so it can be recognised by its path
    // alone.
    withSettings.settings = {{1000, PathOf("new.txt")}, {1027, PathOf("./new.txt")}};
    // Neither snapshot exists, yet the log must be refused for naming the second one.
    CliOptions compare = run(Job::Compare, PathOf("a.snap"), "", PathOf("b.snap"));
    compare.otherFile = PathOf("b.snap");
    struct Row {
        const char* name;
        CliOptions options;
        // A part of the reason is enough, as it is searched for; rows with "" ask for no reason at
        // all.
        std::string reason;  // "" when allowed
    };
    // The same path twice is refused for r.log, even when spelled "./r.log", but allowed for
    // /dev/null, where two writers cannot mix their lines in a file.
    const Row rows[] = {
        {"the image itself", run(Job::FlashWrite, image, "", image), "--log: " + image + " is the same file as the image (" + image + ")"},
        {"a link to it", run(Job::FlashWrite, image, PathOf("link.bin"), ""), "--report: " + PathOf("link.bin") + " is the same file as the image"},
        {"a hard link", run(Job::FlashWrite, image, "", PathOf("hard.bin")), "is the same file as the image"},
        {"a receive file to be made", run(Job::FlashRead, PathOf("back.bin"), PathOf("sub/../back.bin"), ""), "is the same file as the receive file"},
        {"the recipe", run(Job::Recipe, image, image, ""), "is the same file as the recipe"},
        {"snapshot B", compare, "is the same file as snapshot B"},
        {"the port's device", run(Job::FlashWrite, image, other, ""), "is the same file as the device of port " + other},
        {"a page's receive file", withSettings, "--log: " + PathOf("new.txt") + " is the same file as the receive file"},
        {"both records in one file", run(Job::FlashWrite, image, PathOf("r.log"), PathOf("./r.log")), "--report and --log name the same file"},
        {"both on /dev/null", run(Job::FlashWrite, image, "/dev/null", "/dev/null"), ""},
        {"files of their own", run(Job::FlashWrite, image, PathOf("r.jsonl"), PathOf("r.log")), ""},
    };
    // Made before the rows are checked, so that "sub/../back.bin" goes through a folder that
    // exists.
    fs::create_directories(m_folder / "sub");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string reason = CheckRecordPaths(row.options);
        if (row.reason.empty()) {
            EXPECT_EQ(reason, "");
        } else {
            EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
        }
    }
}
#endif

// A command of one call: its record says it is one, with its settings.
TEST(RecordJson, ACommandOfItsOwnIsNoRecipeStep) {
    // One StepRecord serves both shapes. With no recipe set, the record carries "job" and
    // "settings" and has no "recipe" or "step". Readers can tell the two apart by these fields.
    StepRecord record;
    record.command = "I02";
    record.settings = {"1000=4"};
    record.outcome = "complete";
    const json command = Parsed(RecordJson(record));
    EXPECT_EQ(command["job"], "command");
    EXPECT_EQ(command["settings"], json::array({"1000=4"}));
    EXPECT_EQ(command["mode"], "Set");
    EXPECT_FALSE(command.contains("recipe"));
    EXPECT_FALSE(command.contains("step"));

    // The same record with its recipe, line and step filled in: the settings are still in it, but
    // are no longer written, since the step's text holds them.
    record.recipe = "setup.txt";
    record.line = 3;
    record.step = "--command I02 --set 1000=4";
    const json step = Parsed(RecordJson(record));
    EXPECT_EQ(step["line"], 3);
    EXPECT_FALSE(step.contains("job"));
    EXPECT_FALSE(step.contains("settings"));
}

// The run's tags are the last field of every kind of record, in the order
// given, their values any text (still one line that parses); without tags
// there is no such field.
TEST(RecordJson, TagsComeLastInEveryKindOfRecord) {
    // The second value has quotes, a line end and a byte that is no UTF-8: the first two must come
    // back as they were, the last as U+FFFD.
    const RecordTags tags = {{"operator", "ann"}, {"lot", "L7 \"b\"\n\xff"}, {"a.b-c_1", "x"}};
    StepRecord step;
    step.command = "IA1";
    for (const std::string& line : {RecordJson(WriteThatDiffered(), tags), RecordJson(step, tags)}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const json parsed = Parsed(line);
        ASSERT_TRUE(parsed.contains("tags"));
        // Objects compare without regard to order, so the order is checked on the raw line below.
        // The outer parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ(parsed["tags"], (json{{"operator", "ann"}, {"lot", "L7 \"b\"\n\xef\xbf\xbd"}, {"a.b-c_1", "x"}}));
        // The last place where the tags begin with operator and lot is also the first place "tags"
        // occurs, so the field is there once and in the order given.
        EXPECT_EQ(line.rfind(R"("tags":{"operator":"ann","lot":)"), line.find("\"tags\""));
        // The two braces close the tags and then the record: no field can follow.
        EXPECT_TRUE(line.ends_with(R"(,"a.b-c_1":"x"}})"));
    }
    EXPECT_FALSE(Parsed(RecordJson(WriteThatDiffered())).contains("tags"));
    // An empty list of tags counts as none; no empty object is written.
    EXPECT_FALSE(Parsed(RecordJson(step, {})).contains("tags"));
}

}  // namespace
