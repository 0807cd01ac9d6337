// The command line and the payload of each block page, byte for byte, in
// Set and Req, and the files they leave.
#include <functional>

#include "block_fixture.h"

namespace blocks {
namespace {

// The rows run in order in one window, and selections and edits stay from row to row, so a line
// can depend on the rows before it: "EDID Req, channel 2" selects nothing and sends the 2 chosen
// by the row above. Moving or removing a row can change what later ones send.
TEST_F(BlockPages, EachPageSendsItsLineAndMovesItsPayloadExactly) {
    struct Row {
        const char* what;
        int command;
        std::string id;
        bool req;
        std::function<void()> setup;  // the page's selections and edits
        std::string line;
        size_t payload;     // bytes after the go-ahead; 0: no payload phase
        size_t fileSize;    // Set: bytes in the send file
        std::string done;   // Req: logged when the payload is in
    };
    const auto none = [] {};
    const Row rows[] = {
        // Start values first: nothing selected yet on these pages.
        {"EDID Req, channel at its start value", kEdid, "1", true, none, "?1 IE2 0\r", 256, 0, "EDID Received"},
        {"gamma R Req, selections at their start values", kGammaR, "1", true, none, "?1 IG0 A 0\r", 8192, 0,
         "EDID Received"},
        {"LUT Req, channel 1", kLut, "1", true, [&] { Select(kLut, 1000, 1); }, "?1 IGR 1\r", 256, 0,
         "EDID Received"},
        {"EDID Set, channel 2, a 300-byte file", kEdid, "1", false, [&] { Select(kEdid, 1000, 2); }, "!1 IE2 2\r",
         256, 300, ""},
        {"EDID Req, channel 2", kEdid, "1", true, none, "?1 IE2 2\r", 256, 0, "EDID Received"},
        {"EDID Set, ID F, channel 4, a 1024-byte file", kEdid, "F", false, [&] { Select(kEdid, 1000, 4); },
         "!F IE2 4\r", 256, 1024, ""},
        {"LUT Set, channel 4, an 8191-byte file", kLut, "1", false, [&] { Select(kLut, 1000, 4); }, "!1 IGR 4\r", 256,
         8191, ""},
        {"gamma G Set, table B, channel 3", kGammaG, "1", false,
         [&] {
             // In the rows here, entries 0, 1 and 2 of list 1018 go out as A, B and C, entry 3 as
             // 0 and entry 4 as D, so the index cannot be read off the line.
             Select(kGammaG, 1018, 1);
             Select(kGammaG, 1000, 3);
         },
         "!1 IG1 B 3\r", 8192, 9000, ""},
        {"gamma B Set, the current table directly, channel 0", kGammaB, "1", false,
         [&] {
             Select(kGammaB, 1018, 4);
             Select(kGammaB, 1000, 0);
         },
         "!1 IG2 D 0\r", 8192, 8192, ""},
        {"gamma B Req, all tables, channel 4, ID a", kGammaB, "a", true,
         [&] {
             Select(kGammaB, 1018, 3);
             Select(kGammaB, 1000, 4);
         },
         "?a IG2 0 4\r", 8192, 0, "EDID Received"},
        {"gamma R Set, table C, channel 1", kGammaR, "1", false,
         [&] {
             Select(kGammaR, 1018, 2);
             Select(kGammaR, 1000, 1);
         },
         "!1 IG0 C 1\r", 8192, 8200, ""},
        // Register page: the I2C edits are ignored for "CPU/MEM/FPGA" and the
        // CPU edits for "I2C"; Set is a plain cycle, even after a go-ahead.
        {"register Set, CPU, 8bit, address 1000, data AB", kRegister, "1", false,
         [&] {
             // Values for both halves of the page: 77, 88 and 99 must not turn up in the line,
             // which takes address and data from 1045 and 1046. The read length in 1047 is not
             // sent in Set either.
             Type(kRegister, 1042, "77");
             Type(kRegister, 1043, "88");
             Type(kRegister, 1044, "99");
             Type(kRegister, 1045, "1000");
             Type(kRegister, 1046, "AB");
             Type(kRegister, 1047, "0");
         },
         "!1 IR0 0 0 1000 AB\r", 0, 0, ""},
        {"register Req, I2C, 16bit, Ch2 Sii7172 Slave, sub-address 08, length 10", kRegister, "1", true,
         [&] {
             Select(kRegister, 1000, 1);
             Select(kRegister, 1051, 1);
             // Entry 11 goes out as 12, just as entry 25 does as 26 and entry 0 as 01 further
             // down: one more than the index, in two digits.
             Select(kRegister, 1040, 11);
             Type(kRegister, 1042, "08");
             // The length is sent as typed but counted as hexadecimal: "10" makes the page expect
             // 16 bytes, and "2000" below 8192.
             Type(kRegister, 1044, "10");
         },
         "?1 IR0 1 1 12 08 10\r", 16, 0, "Data Received"},
        {"register Set, CPU, both CPU edits empty", kRegister, "1", false,
         [&] {
             Select(kRegister, 1000, 0);
             Select(kRegister, 1051, 0);
             // Empty edits are not refused: the separators stay, which leaves two spaces before
             // the CR.
             Type(kRegister, 1045, "");
             Type(kRegister, 1046, "");
         },
         "!1 IR0 0 0  \r", 0, 0, ""},
        {"register Req, CPU, 32bit, read length 0x20", kRegister, "1", true,
         [&] {
             Select(kRegister, 1051, 2);
             Type(kRegister, 1045, "2000");
             Type(kRegister, 1047, "0x20");
         },
         "?1 IR0 0 2 2000 0x20\r", 32, 0, "Data Received"},
        {"register Req, CPU, read length 20", kRegister, "1", true, [&] { Type(kRegister, 1047, "20"); },
         "?1 IR0 0 2 2000 20\r", 32, 0, "Data Received"},
        {"register Req, I2C, CPU CDCE906, read length 2000", kRegister, "1", true,
         [&] {
             Select(kRegister, 1000, 1);
             Select(kRegister, 1051, 0);
             Select(kRegister, 1040, 25);
             Type(kRegister, 1042, "FF");
             Type(kRegister, 1044, "2000");
         },
         "?1 IR0 1 0 26 FF 2000\r", 8192, 0, "Data Received"},
        {"register Req, I2C, first device, read length \" 1\"", kRegister, "1", true,
         [&] {
             Select(kRegister, 1040, 0);
             Type(kRegister, 1042, "0");
             // The leading blank goes out as typed, hence two spaces before the 1, yet the length
             // still counts as 1.
             Type(kRegister, 1044, " 1");
         },
         "?1 IR0 1 0 01 0  1\r", 1, 0, "Data Received"},
        {"register Set, I2C, 32bit, sub-address 1A, data 5A", kRegister, "1", false,
         [&] {
             // Bus and device are left from the row above, so the line still carries 1 and 01.
             Select(kRegister, 1051, 2);
             Type(kRegister, 1042, "1A");
             Type(kRegister, 1043, "5A");
         },
         "!1 IR0 1 2 01 1A 5A\r", 0, 0, ""},
    };

    std::string sent;
    uint32_t seed = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Gives each row its own file names and contents, so that a file left by an earlier row
        // cannot pass for this one's.
        ++seed;
        Show(row.command, row.req, row.id);
        row.setup();
        const bool hasSendFile = w.window.Page(row.command).Item<toolkit::Edit>(1025) != nullptr;
        const std::string sendFile = Path("send" + std::to_string(seed) + ".bin");
        const std::string receiveFile = Path("receive" + std::to_string(seed) + ".bin");
        const std::string content = Pattern(row.fileSize, seed);
        // A Req never reads the send file: here it does not exist.
        if (!row.req) WriteFile(sendFile, content);
        if (hasSendFile) Type(row.command, 1025, sendFile);
        // A Set never touches the receive file.
        WriteFile(receiveFile, "older contents");
        Type(row.command, 1027, receiveFile);

        const std::string goAhead = GoAhead(row.id);
        const std::string goAheadLine = goAhead.substr(0, goAhead.size() - 1);
        // A Set sends the start of its file: of 300 bytes the first 256. A Req gets a pattern from
        // a seed 1000 higher, unlike the contents of the send files.
        const std::string payload = row.req ? Pattern(row.payload, seed + 1000) : content.substr(0, row.payload);
        // Added before the Answer calls below, since sent.size() is the count at which the unit
        // replies. The first three rows send 9 + 11 + 9 = 29 bytes; the fourth adds its 9, so its
        // go-ahead is due at 38 and its "Set done" at 38 + 256 = 294.
        sent += row.line;
        Lines expected;
        if (row.req) {
            unit.Answer(goAhead + payload, sent.size());
            expected = {goAheadLine, row.done};
        } else if (row.payload == 0) {
            unit.Answer(goAhead, sent.size());
            expected = {goAheadLine};
        } else {
            unit.Answer(goAhead, sent.size());
            sent += payload;
            unit.Answer("Set done\r", sent.size());  // the unit answers once the whole payload is in
            expected = {goAheadLine, "Set done"};
        }
        EXPECT_EQ(Run(), expected);
        // No virtual time may pass: a tool that went on reading after the last expected byte would
        // wait with the script spent, and the clock would run that wait's limit out.
        EXPECT_EQ(elapsed, 0u);
        EXPECT_TRUE(ui.boxes.empty());
        // A Req must replace the old contents as a whole; leftovers behind a short payload, such
        // as the one of 1 byte, would show here.
        EXPECT_EQ(ReadFile(receiveFile), row.req ? payload : "older contents");
        ExpectSentSoFar(sent);
    }
    // The check in the loop compares just the start of what arrived; the fence also catches bytes
    // sent beyond the expected lines and payloads.
    EXPECT_EQ(AllSentBeforeFence(), sent);
}

// The pages are set up before the first one runs, so that a selection or file name shared between
// them would hold the last page's value and show up in the first page's run.
TEST_F(BlockPages, TheThreeGammaPagesKeepTheirOwnSelectionsAndFiles) {
    struct Row {
        int command;
        int table;
        int channel;
        std::string line;
    };
    const Row rows[] = {
        {kGammaR, 1, 1, "?1 IG0 B 1\r"},
        {kGammaG, 2, 2, "?1 IG1 C 2\r"},
        {kGammaB, 4, 3, "?1 IG2 D 3\r"},
    };
    const auto sendFile = [&](const Row& row) { return Path("send" + std::to_string(row.command)); };
    const auto receiveFile = [&](const Row& row) { return Path("receive" + std::to_string(row.command)); };
    // All three set up first, then run one after the other.
    for (const Row& row : rows) {
        Show(row.command, true);
        Select(row.command, 1018, row.table);
        Select(row.command, 1000, row.channel);
        Type(row.command, 1025, sendFile(row));
        Type(row.command, 1027, receiveFile(row));
    }
    std::string sent;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Show(row.command, true);
        EXPECT_EQ(EditOf(row.command, 1025).GetWindowText(), sendFile(row));
        EXPECT_EQ(EditOf(row.command, 1027).GetWindowText(), receiveFile(row));
        // Seeds 19, 20 and 21 give each page a table of its own, so a table saved for the wrong
        // page fails the comparison.
        const std::string table = Pattern(8192, static_cast<uint32_t>(row.command));
        sent += row.line;
        unit.Answer(GoAhead("1") + table, sent.size());
        EXPECT_EQ(Run(), (Lines{"@1 0", "EDID Received"}));
        EXPECT_EQ(ReadFile(receiveFile(row)), table);
    }
    EXPECT_EQ(AllSentBeforeFence(), sent);
}

}  // namespace
}  // namespace blocks
