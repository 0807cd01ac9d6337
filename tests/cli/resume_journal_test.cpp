// The journal of --resume: only the piece to go on from comes out of it, and
// only for the very job that left it; an entry that is damaged or another
// job's is said and not used.
#include "cli/resume_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim_process.h"

namespace {

class Journal : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }
    // The one entry file in the folder.
    std::string EntryFile() const {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) return entry.path().string();
        return {};
    }
    void Overwrite(const std::string& text) const { std::ofstream(EntryFile(), std::ios::binary | std::ios::trunc) << text; }

    std::string folder = TempFlashPath() + ".journal";
    ResumeJournal journal{folder};
    JournalKey key{"/dev/ttyUSB0", '1', "flash-write", std::string(64, 'a'), 4194304, 0x100000, 16};
    std::string problem;
};

TEST_F(Journal, KeepsThePieceForTheSameJobOnly) {
    EXPECT_FALSE(journal.Find(key, &problem));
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
        JournalKey other = key;
        row.change(other);
        EXPECT_FALSE(journal.Find(other, &problem));
    }
    journal.Forget(key);
    EXPECT_FALSE(journal.Find(key, &problem));
}

TEST_F(Journal, AnEntryThatIsNotToBeTrustedIsSaidAndNotUsed) {
    ASSERT_EQ(journal.Save(key, 7), "");
    const std::string good = [&] {
        std::ifstream in(EntryFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    struct Row {
        const char* name;
        std::string text;
        const char* said;
    };
    std::string otherJob = good;
    otherJob.replace(otherJob.find("ttyUSB0"), 7, "ttyUSB9");
    std::string pastTheEnd = good;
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
        problem.clear();
        EXPECT_FALSE(journal.Find(key, &problem));
        EXPECT_NE(problem.find(row.said), std::string::npos) << problem;
    }
}

}  // namespace
