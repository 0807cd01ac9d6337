// The journal of --resume: only the piece to go on from comes out of it, and
// only for the very job that left it; an entry that is damaged or another
// job's is said and not used.
#include "jobs/resume_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sim_process.h"

namespace {

// Gives each test a journal in a folder of its own and a key to save under. Most tests save a good
// entry, change what lies on disk, and then ask Find for the piece and for what it says in
// problem.
class Journal : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }
    // The one entry file in the folder.
    std::string EntryFile() const {
        // Takes the first file it comes to, so it fits a folder with a single entry. The folder
        // must exist, which means after a Save.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) return entry.path().string();
        return {};
    }
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the next Find.
    void Overwrite(const std::string& text) const { std::ofstream(EntryFile(), std::ios::binary | std::ios::trunc) << text; }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Must stay above journal: members are initialised in the order they are declared, and journal
    // takes this path.
    std::string folder = TempFlashPath() + ".journal";
    ResumeJournal journal{folder};
    JournalKey key{"/dev/ttyUSB0", '1', "flash-write", std::string(64, 'a'), 4194304, 0x100000, 16};
    std::string problem;
};

TEST_F(Journal, KeepsThePieceForTheSameJobOnly) {
    EXPECT_FALSE(journal.Find(key, &problem));
    // No entry is the ordinary case of a first run: no piece is found, and nothing is said about
    // it.
    EXPECT_EQ(problem, "");
    ASSERT_EQ(journal.Save(key, 7), "");
    EXPECT_EQ(journal.Find(key, &problem), 7u);

    struct Row {
        const char* name;
        void (*change)(JournalKey&);
    };
    const Row others[] = {
        {"another port", [](JournalKey& k) { k.device = "/dev/ttyUSB1"; }},
        {"another unit", [](JournalKey& k) { k.id = '2'; }},
        {"another image", [](JournalKey& k) { k.image[0] = 'b'; }},
        {"another address", [](JournalKey& k) { k.address = 0; }},
        {"another job", [](JournalKey& k) { k.job = "flash-read"; }},
    };
    for (const Row& row : others) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row, so exactly one field differs from the saved key.
        JournalKey other = key;
        row.change(other);
        EXPECT_FALSE(journal.Find(other, &problem));
    }
    journal.Forget(key);
    EXPECT_FALSE(journal.Find(key, &problem));
}

TEST_F(Journal, AnEntryThatIsNotToBeTrustedIsSaidAndNotUsed) {
    ASSERT_EQ(journal.Save(key, 7), "");
    const std::string good = ReadText(EntryFile());
    struct Row {
        const char* name;
        std::string text;
        const char* said;
    };
    std::string otherJob = good;
    // The text inside now names another device while the file keeps its name, so the key written
    // in the entry has to be compared as well.
    otherJob.replace(otherJob.find("ttyUSB0"), 7, "ttyUSB9");
    std::string pastTheEnd = good;
    // The job has 16 pieces, so 17 lies past its end. The 14 characters replaced are
    // "next_piece":7 with its quotes; the search relies on the entry being written without blanks.
    pastTheEnd.replace(pastTheEnd.find("\"next_piece\":7"), 14, "\"next_piece\":17");
    std::string format2 = good;
    format2.replace(format2.find("\"format\":1"), 10, "\"format\":2");
    const Row rows[] = {
        {"not JSON", "{\"format\":1,", "damaged"},
        {"cut short", good.substr(0, good.size() / 2), "damaged"},
        {"another job's key under this job's name", otherJob, "another job's"},
        {"a piece past the last", pastTheEnd, "no piece of this job"},
        {"another format", format2, "of another format"},
        {"far too large", std::string(100000, ' '), "damaged"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Overwrite(row.text);
        // Emptied so that a message from the row before cannot pass for this one's.
        problem.clear();
        EXPECT_FALSE(journal.Find(key, &problem));
        EXPECT_NE(problem.find(row.said), std::string::npos) << problem;
    }
}

// Any field of any type or size: the entry is damaged, and says which field.
TEST_F(Journal, AFieldOfTheWrongTypeOrRangeMakesTheEntryDamaged) {
    ASSERT_EQ(journal.Save(key, 7), "");
    const nlohmann::json good = nlohmann::json::parse(ReadText(EntryFile()));
    using Values = std::vector<std::string>;
    const Values notText = {"null", "[]", "{}", "1", "true", "-1"};
    // 1.0 and 1e3 are whole in value but written as floating numbers, and 18446744073709551616 is
    // 2^64, one past what 64 bits hold.
    const Values notCount = {"\"1\"", "null", "[]", "{}", "true", "-1", "1.0", "1e3", "18446744073709551616"};
    Values not32 = notCount;
    // 2^32, one past the largest 32-bit number; the length may be that large, the fields checked
    // with this list may not.
    not32.push_back("4294967296");
    Values notId = notText;
    // An id is a text of exactly one character, so an empty one and one of two are wrong too.
    notId.insert(notId.end(), {"\"\"", "\"12\""});
    const struct {
        const char* field;
        Values values;
    } rows[] = {
        {"/format", notCount},          {"/job_key", {"null", "[]", "\"x\"", "1"}},
        {"/job_key/device", notText},   {"/job_key/id", notId},
        {"/job_key/job", notText},      {"/job_key/image", notText},
        {"/job_key/length", notCount},  {"/job_key/address", not32},
        {"/job_key/pieces", not32},     {"/next_piece", not32},
    };
    for (const auto& row : rows) {
        const nlohmann::json::json_pointer pointer(row.field);
        const std::string name = pointer.back();
        // One turn more than there are values: the last one takes the field out instead of
        // changing it.
        for (size_t i = 0; i <= row.values.size(); ++i) {
            nlohmann::json changed = good;
            const bool missing = i == row.values.size();
            if (missing) {
                // For "/format" the parent is the whole document, for "/job_key/id" it is the
                // job_key object.
                changed[pointer.parent_pointer()].erase(name);
            } else {
                changed[pointer] = nlohmann::json::parse(row.values[i]);
            }
            SCOPED_TRACE(changed.dump());
            Overwrite(changed.dump());
            problem.clear();
            EXPECT_FALSE(journal.Find(key, &problem));
            EXPECT_NE(problem.find("is damaged (\"" + name + "\""), std::string::npos) << problem;
        }
    }
}

// Whatever is found at the entry's name that is not a plain file is said
// at once, not opened and waited on.
TEST_F(Journal, AnEntryThatIsNoRegularFileIsSaidAtOnce) {
    // EntryPath only tells the name; nothing has been saved, so the test makes the folder itself.
    const std::string entry = journal.EntryPath(key);
    const std::string fifo = folder + "/fifo";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        void (*plant)(const std::string& entry, const std::string& fifo);
    } rows[] = {
        {"a FIFO", [](const std::string& e, const std::string&) { ::mkfifo(e.c_str(), 0600); }},
        {"a link to a FIFO", [](const std::string& e, const std::string& f) { std::filesystem::create_symlink(f, e); }},
        {"a folder", [](const std::string& e, const std::string&) { std::filesystem::create_directory(e); }},
        {"a link to a device", [](const std::string& e, const std::string&) { std::filesystem::create_symlink("/dev/zero", e); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Takes away what the row before planted. For a link that is the link itself, so the FIFO
        // it points to stays for later.
        std::filesystem::remove(entry);
        row.plant(entry, fifo);
        problem.clear();
        EXPECT_FALSE(journal.Find(key, &problem));
        EXPECT_EQ(problem, "the journal entry " + entry + " is not a regular file; it is not used");
    }
}

// Saving writes a new file of its own and puts it in the entry's place:
// nothing planted at the journal's names is written through or waited on.
TEST_F(Journal, SavingFollowsNoLinkAndWaitsOnNoFifo) {
    const std::string entry = journal.EntryPath(key);
    const std::string victim = TempFlashPath() + ".victim";
    const struct {
        const char* name;
        std::string at;  // where something is planted
        bool link;       // a link to the victim, else a FIFO
    } rows[] = {
        {"a link beside the entry", entry + ".partial", true},
        {"a FIFO beside the entry", entry + ".partial", false},
        {"a link as the entry", entry, true},
        {"a FIFO as the entry", entry, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from an empty folder, or the files counted at its end would include
        // those of the row before.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::ofstream(victim) << "the user's own";
        if (row.link) {
            std::filesystem::create_symlink(victim, row.at);
        } else {
            ASSERT_EQ(::mkfifo(row.at.c_str(), 0600), 0);
        }
        EXPECT_EQ(journal.Save(key, 7), "");
        EXPECT_EQ(ReadText(victim), "the user's own");
        // symlink_status does not follow links, so a link left in the entry's place fails here
        // even though it leads to a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(entry)));
        EXPECT_EQ(journal.Find(key, &problem), 7u) << problem;
        // The entry, and what was planted beside it: no file aside is left.
        const auto files = std::distance(std::filesystem::directory_iterator(folder), {});
        // Planted as the entry, it was replaced and one file remains; planted beside it, it is
        // still there next to the new entry, which makes two.
        EXPECT_EQ(files, row.at == entry ? 1 : 2);
    }
    std::filesystem::remove(victim);

    // An entry that cannot be replaced: said, and nothing is left aside.
    std::filesystem::remove_all(folder);
    // The entry's name is now a folder with something in it, which a file cannot be renamed over.
    // The one item counted below is that folder.
    std::filesystem::create_directories(entry + "/inside");
    EXPECT_NE(journal.Save(key, 7), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

}  // namespace
