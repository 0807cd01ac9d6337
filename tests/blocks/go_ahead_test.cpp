// The go-ahead reply: only the whole line "@<ID> 0", letters in any case,
// opens the payload phase; every reply line is logged either way. Run
// through the fixed-block cycle (EDID, both modes) and the register page's
// own Req path.
#include "block_fixture.h"

namespace blocks {
namespace {

TEST_F(BlockPages, OnlyTheWholeGoAheadLineOpensThePayloadPhase) {
    struct Row {
        std::string id;
        std::string reply;   // as the unit sends it, before its CR
        std::string logged;  // as the log shows it
        bool accepted;
    };
    const Row rows[] = {
        {"1", "@1 0", "@1 0", true},
        {"1", "@1 00", "@1 00", false},
        {"1", "@1 0 ", "@1 0 ", false},
        {"1", "@2 0", "@2 0", false},
        {"1", "@10", "@10", false},
        {"1", "@1  0", "@1  0", false},
        {"1", "", "", false},
        {"1", " @1 0", " @1 0", false},
        {"1", "@1 1", "@1 1", false},
        {"1", "\n@1 0", "@1 0", true},  // the LF of an earlier CR LF is dropped before the test
        {"a", "@a 0", "@a 0", true},
        {"a", "@A 0", "@A 0", true},
        {"A", "@a 0", "@a 0", true},
        {"f", "@F 0", "@F 0", true},
        {"a", "@1 0", "@1 0", false},
        {"0", "@O 0", "@O 0", false},
    };
    struct Page {
        int command;
        bool req;
        std::string code;  // what follows the ID on the line
        std::string done;  // logged after the payload phase went through
    };
    const Page pages[] = {
        {kEdid, true, " IE2 0\r", "EDID Received"},
        {kRegister, true, " IR0 0 0  100\r", "Data Received"},  // CPU, read length 256
        {kEdid, false, " IE2 0\r", "OK"},
    };
    Type(kRegister, 1047, "100");
    const std::string payload = Pattern(256, 7);
    const std::string receiveFile = Path("received.bin");
    Type(kEdid, 1027, receiveFile);
    Type(kRegister, 1027, receiveFile);
    WriteFile(Path("edid.bin"), payload);
    Type(kEdid, 1025, Path("edid.bin"));

    std::string sent;
    for (const Page& page : pages) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "page " << page.command << (page.req ? " Req" : " Set") << ", ID "
                                            << row.id << ", reply \"" << row.reply << "\"");
            Show(page.command, page.req, row.id);
            WriteFile(receiveFile, "an older file");
            sent += (page.req ? "?" : "!") + row.id + page.code;
            if (page.req) {
                // The payload comes straight after the line: a page that takes a
                // refused line for the go-ahead logs the success text.
                unit.Answer(row.reply + "\r" + payload, sent.size());
            } else {
                unit.Answer(row.reply + "\r", sent.size());
                if (row.accepted) {
                    sent += payload;
                    unit.Answer("OK\r", sent.size());
                }
            }
            const Lines expected = row.accepted ? Lines{row.logged, page.done} : Lines{row.logged};
            EXPECT_EQ(Run(), expected);
            EXPECT_EQ(elapsed, 0u);
            EXPECT_TRUE(ui.boxes.empty());
            EXPECT_EQ(ReadFile(receiveFile), !page.req ? "an older file" : row.accepted ? payload : "");
            ExpectSentSoFar(sent);
        }
    }
    EXPECT_EQ(AllSentBeforeFence(), sent);
}

}  // namespace
}  // namespace blocks
