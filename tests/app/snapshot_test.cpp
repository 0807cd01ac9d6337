// The snapshot's file format, its plan of requests, its comparison, and the
// places its files go.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "app/snapshot_files.h"
#include "app/unit_snapshot.h"
#include "pages/line_page.h"
#include "res/commands.h"
#include "support/window_fixture.h"

namespace {

using snapshot::Snapshot;

// Between them the four records cover a plain reply, one whose bytes need escaping, a block with a
// digest and a block without one. The tests below reach into them by index and exact text, so a
// change of order or wording here shifts their expected strings, the line numbers in the refusal
// reasons and the count in the end line.
Snapshot Example() {
    Snapshot s;
    s.header = {"2026-12-16T03:40:12Z", "COM1", "1", "1.0.0", true};
    // The explicit length 9 keeps the NUL and the x after it, since a plain literal would stop at
    // the NUL. The last piece is the four characters \x41 as text, which must not come back as the
    // letter A.
    s.records = {
        {"?1 I00 0", {"@1 0 0 1"}, true},
        // A reply of awkward bytes: a TAB, a CR inside, a backslash, NUL, bytes from 80h, "\x" as text.
        {"?1 I00 1", {std::string("@1\t0\r\\ \0x", 9) + "\x82\xa0\xff" + "\\x41"}, true},
        {"?1 IE2 0", {"@1 0", "EDID Received", snapshot::BlockField(std::string(64, 'a'), "IE2-ch0.bin")}, true},
        {"?1 IE2 1", {"Receive error.", snapshot::BlockField("", "IE2-ch1.bin")}, false},
    };
    return s;
}

TEST(SnapshotFormat, EveryByteOfAReplyReadsBackAsItCame) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string escaped = snapshot::Escape(all);
    // A TAB parts the fields and a newline ends a record, so neither may come through escaping
    // raw. The length 4 puts the NUL into the searched set as well.
    EXPECT_EQ(escaped.find_first_of(std::string("\t\n\r\0", 4)), std::string::npos);
    EXPECT_EQ(snapshot::Unescape(escaped), std::optional<std::string>(all));

    const Snapshot written = Example();
    std::string reason;
    const std::optional<Snapshot> read = snapshot::ParseSnapshot(snapshot::FormatSnapshot(written), &reason);
    ASSERT_TRUE(read.has_value()) << reason;
    EXPECT_EQ(read->header.time, written.header.time);
    EXPECT_EQ(read->header.port, "COM1");
    EXPECT_EQ(read->header.id, "1");
    EXPECT_TRUE(read->header.blocks);
    // The sizes must agree before the loop indexes both lists. The loop compares request and
    // fields only; a record's third member leaves no mark in its line, as the IE2 1 line in the
    // next test shows.
    ASSERT_EQ(read->records.size(), written.records.size());
    for (size_t i = 0; i < written.records.size(); ++i) {
        EXPECT_EQ(read->records[i].request, written.records[i].request);
        EXPECT_EQ(read->records[i].fields, written.records[i].fields);
    }
}

TEST(SnapshotFormat, TheFileIsOneRequestALineOfPrintableText) {
    const std::string text = snapshot::FormatSnapshot(Example());
    EXPECT_EQ(text.rfind("# tr-mx8qn-l_tool snapshot 1\n# time: 2026-12-16T03:40:12Z\n# port: COM1\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n?1 I00 0\t@1 0 0 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n?1 I00 1\t@1\\t0\\r\\\\ \\x00x\\x82\\xa0\\xff\\\\x41\n"), std::string::npos) << text;
    // An empty digest is written as a dash, so the field keeps both its parts when no block came.
    EXPECT_NE(text.find("\n?1 IE2 1\tReceive error.\tsha256:- IE2-ch1.bin\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n# end: 4 requests\n")) << text;
    // A byte from 80h fails here whether char is signed or not, being then either negative or
    // above 7Eh.
    for (const char c : text) EXPECT_TRUE(c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) << int(c);
}

TEST(SnapshotFormat, ADamagedOrForeignFileIsRefusedWithItsReason) {
    const std::string good = snapshot::FormatSnapshot(Example());
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Row {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Row rows[] = {
        {"another format version", replaced("snapshot 1\n", "snapshot 2\n"), "snapshot format 2; this program reads format 1"},
        {"not a snapshot", "hello\n", "not a tr-mx8qn-l_tool snapshot"},
        {"empty", "", "cut short"},
        {"cut in a line", good.substr(0, good.size() - 5), "cut short"},
        {"cut at a line", good.substr(0, good.find("?1 IE2 1")), "no end line"},
        {"a line lost", replaced("?1 I00 0\t@1 0 0 1\n", ""), "end line does not match"},
        {"a request without its reply", replaced("?1 I00 0\t@1 0 0 1", "?1 I00 0"), "line 7: a request without a reply"},
        {"a broken escape", replaced("@1 0 0 1", "@1 \\q"), "line 7: a broken escape"},
        {"a raw byte", replaced("@1 0 0 1", "@1 \x82"), "line 7: a broken escape"},
        {"a Set line", replaced("?1 I00 0\t", "!1 I00 0\t"), "line 7: not a Req line"},
        {"a request twice", replaced("?1 I00 1\t", "?1 I00 0\t"), "line 8: a request given twice"},
        {"a header lost", replaced("# port: COM1\n", ""), "line 6: the header ends before all of"},
        {"a header twice", replaced("# port: COM1\n", "# port: COM1\n# port: COM2\n"), "\"port\" given twice"},
        {"blocks neither yes nor no", replaced("# blocks: yes", "# blocks: maybe"), "header value"},
        {"blocks with a broken escape", replaced("# blocks: yes", "# blocks: \\q"), "header value"},
        {"text after the end", good + "?1 IL0\t@1 0 0\n", "text after the end line"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::string reason;
        EXPECT_FALSE(snapshot::ParseSnapshot(row.text, &reason).has_value());
        EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
    }
}

TEST(SnapshotCompare, OnlyTheRequestsWhoseRepliesDifferAreListed) {
    const Snapshot a = Example();
    EXPECT_TRUE(snapshot::Compare(a, a).empty());

    Snapshot b = a;
    b.records[0].fields = {"@1 0 0 0"};                                                    // a setting
    b.records[2].fields[2] = snapshot::BlockField(std::string(64, 'b'), "IE2-ch0.bin");   // a block's digest
    b.records.erase(b.records.begin() + 3);                                                 // only in A
    b.records.push_back({"?1 IL0", {"@1 0 1"}, true});                                      // only in B
    // Record 1 is the only one left alone and must not show up. The two changed requests and the
    // one only in A come in A's order, with the one only in B last.
    const std::vector<snapshot::Difference> d = snapshot::Compare(a, b);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].request, "?1 I00 0");
    EXPECT_EQ(d[0].a, std::optional<std::string>("@1 0 0 1"));
    EXPECT_EQ(d[0].b, std::optional<std::string>("@1 0 0 0"));
    EXPECT_EQ(d[1].request, "?1 IE2 0");
    EXPECT_EQ(d[2].request, "?1 IE2 1");
    EXPECT_EQ(d[2].b, std::nullopt);
    EXPECT_EQ(d[3].request, "?1 IL0");
    EXPECT_EQ(d[3].a, std::nullopt);
}

// The same unit under another ID: its requests and replies carry the ID,
// its settings do not.
TEST(SnapshotCompare, TheUnitsIDIsNoDifference) {
    const Snapshot a = Example();
    Snapshot b = a;
    b.header.id = "2";
    for (auto& record : b.records) {
        // Position 1 is the ID, right after the question mark; this holds for an ID of one digit.
        record.request[1] = '2';
        // Only replies that open with the ID and a space are renumbered. The awkward reply has a
        // TAB after @1, and "Receive error." carries no ID at all, so both keep the same text in A
        // and B and must compare equal as they are.
        if (record.fields[0].starts_with("@1 ")) record.fields[0][1] = '2';
    }
    EXPECT_TRUE(snapshot::Compare(a, b).empty());

    b.records[0].fields = {"@2 0 0 0"};  // a setting
    // The text is now the same as in A, yet it counts as a difference: in A it carries the unit's
    // own ID, in B a foreign one.
    b.records[2].fields[0] = "@1 0";     // unit 2's reply under the ID of another
    const std::vector<snapshot::Difference> d = snapshot::Compare(a, b);
    ASSERT_EQ(d.size(), 2u);
    // Replies are reported as the files hold them, with their IDs, and the request is given as A
    // spells it.
    EXPECT_EQ(d[0].request, "?1 I00 0");
    EXPECT_EQ(d[0].b, std::optional<std::string>("@2 0 0 0"));
    EXPECT_EQ(d[1].request, "?1 IE2 0");
    EXPECT_EQ(d[1].a, d[1].b) << "each as its file has it";
}

// A snapshot's files are put in place all together or not at all.
class SnapshotPlaces : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(m_dir); }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The folder's names.
    std::set<std::string> Names() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) names.insert(entry.path().filename().string());
        return names;
    }
    // The process number keeps parallel runs apart. m_path is built from m_dir, and members are
    // initialised in the order they are declared, so m_dir has to stand first.
    const std::string m_dir = std::filesystem::temp_directory_path().string() + "/trmx-places-" + std::to_string(::getpid());
    const std::string m_path = m_dir + "/h.snap";
};

TEST_F(SnapshotPlaces, ReplacedWholeAndNothingLeftBeside) {
    Write(m_path, "older");
    std::filesystem::create_directory(m_path + ".blocks");
    Write(m_path + ".blocks/older.bin", "older");
    {
        // The inner scope ends the object before the checks, so Names() would also show anything
        // its destructor left.
        snapshot::SnapshotFiles files(m_path, true, true);
        ASSERT_EQ(files.Problem(), "");
        Write(files.BlockFolder() + "/IE2-ch0.bin", "newer");
        ASSERT_EQ(files.PutInPlace(Example()), "");
    }
    EXPECT_EQ(Read(m_path), snapshot::FormatSnapshot(Example()));
    EXPECT_EQ(Read(m_path + ".blocks/IE2-ch0.bin"), "newer");
    // The older block folder is replaced as a whole, not merged, so a block that the new snapshot
    // does not have must be gone.
    EXPECT_FALSE(std::filesystem::exists(m_path + ".blocks/older.bin"));
    EXPECT_EQ(Names(), (std::set<std::string>{"h.snap", "h.snap.blocks"}));
}

// The file's rename fails after its blocks went in: the older blocks come
// back as they were.
TEST_F(SnapshotPlaces, AStepThatFailsPutsBackWhatItReplaced) {
    Write(m_path, "older");
    std::filesystem::create_directory(m_path + ".blocks");
    Write(m_path + ".blocks/mine", "mine");
    {
        snapshot::SnapshotFiles files(m_path, true, true);
        ASSERT_EQ(files.Problem(), "");
        Write(files.BlockFolder() + "/IE2-ch0.bin", "newer");
        // Meanwhile a folder takes the file's place.
        std::filesystem::remove(m_path);
        // The constructor found the places good while h.snap was still a file. A file cannot be
        // renamed over a directory, so it is PutInPlace that has to fail and undo its work.
        std::filesystem::create_directory(m_path);
        Write(m_path + "/theirs", "theirs");
        EXPECT_NE(files.PutInPlace(Example()), "");
    }
    EXPECT_EQ(Read(m_path + "/theirs"), "theirs");
    EXPECT_EQ(Read(m_path + ".blocks/mine"), "mine");
    EXPECT_FALSE(std::filesystem::exists(m_path + ".blocks/IE2-ch0.bin"));
    EXPECT_EQ(Names(), (std::set<std::string>{"h.snap", "h.snap.blocks"}));
}

// Before anything is asked: each place that cannot take the snapshot, and
// the check itself leaves nothing behind.
TEST_F(SnapshotPlaces, APlaceThatCannotTakeTheSnapshotIsSaidBeforehand) {
    std::filesystem::create_directory(m_dir + "/folder");
    Write(m_dir + "/file.snap", "x");
    Write(m_dir + "/file.snap.blocks", "x");
    std::filesystem::create_symlink("file.snap", m_dir + "/link.snap");
    struct Row {
        std::string path;
        bool withBlocks;
        bool replace;
        std::string says;  // "" when it can
    };
    // The file.snap rows show that its .blocks neighbour matters only when blocks are wanted:
    // without them the same path passes. A link counts as something that exists, and passes once
    // replacing is allowed.
    const Row rows[] = {
        {m_dir + "/new.snap", true, false, ""},
        {m_dir + "/folder", false, true, m_dir + "/folder is a folder"},
        {m_dir + "/file.snap", false, false, m_dir + "/file.snap exists (--force replaces it)"},
        {m_dir + "/file.snap", false, true, ""},
        {m_dir + "/file.snap", true, true, "file.snap.blocks is in the place of the snapshot's block folder and is not a folder"},
        {m_dir + "/link.snap", false, false, m_dir + "/link.snap exists (--force replaces it)"},
        {m_dir + "/link.snap", false, true, ""},
        {m_dir + "/none/x.snap", false, true, "cannot write " + m_dir + "/none/x.snap: there is no folder " + m_dir + "/none"},
    };
    // Taken after the folder, files and link above are made, so only names added or lost by the
    // check itself count.
    const std::set<std::string> before = Names();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const std::string problem = snapshot::CheckSaveTarget(row.path, row.withBlocks, row.replace);
        if (row.says.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(row.says), std::string::npos) << problem;
        }
        EXPECT_EQ(Names(), before);
    }
}

// The plan asks each line page with every value of exactly the lists its Req
// line carries, and never reaches a page that changes the unit.
TEST(SnapshotPlan, EachSettingPageIsAskedWithEveryValueOfTheListsItsReqLineCarries) {
    WindowOnPty w;
    const std::vector<snapshot::Request> plan = snapshot::PlanRequests(true);
    std::set<int> planned;
    for (const snapshot::Request& request : plan) planned.insert(request.command);
    for (const std::string_view code : {"I1D", "IA1", "IR0", "IRS", "IRT", "N", "IFL", ""}) {
        EXPECT_FALSE(std::any_of(planned.begin(), planned.end(),
                                 [code](int c) { return res::kCommands[static_cast<size_t>(c)].code == code; }))
            << code;
    }
    for (const int command : planned) {
        const auto* page = dynamic_cast<const CLinePage*>(&w.window.Page(command));
        if (page == nullptr) continue;  // a block page
        SCOPED_TRACE(res::kCommands[static_cast<size_t>(command)].code);
        // Only fields marked Both go out with a Req; the others must not appear among a request's
        // keys. The order of Fields() matters too, because the two lists are compared element by
        // element.
        std::vector<int> sentInReq;
        for (const LineField& field : page->Fields()) {
            if (field.sent == SentIn::Both) sentInReq.push_back(field.control);
        }
        std::set<std::string> lines;
        size_t requests = 0;
        for (const snapshot::Request& request : plan) {
            if (request.command != command) continue;
            ++requests;
            std::vector<int> keys;
            for (const auto& [control, index] : request.keys) keys.push_back(control);
            EXPECT_EQ(keys, sentInReq);
        }
        // Starting at 1 makes a page without lists expect a single request. With lists the counts
        // multiply: lists of 4 and 3 entries would call for 12 requests.
        size_t combinations = 1;
        for (const int control : sentInReq) {
            combinations *= static_cast<size_t>(w.window.Page(command).Item<toolkit::ComboBox>(control)->GetCount());
        }
        EXPECT_EQ(requests, combinations);
    }
}

}  // namespace
