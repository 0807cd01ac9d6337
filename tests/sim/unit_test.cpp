// The unit's replies and state, without a line: parsed command lines in,
// reply lines and payloads out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/command_line.h"
#include "sim/flash_store.h"
#include "sim/unit.h"
#include "sim_process.h"

namespace {

using sim::Outcome;
using sim::Output;
using sim::Unit;

// Copies the bytes unchanged, so a reply line still ends in its CR, which Describe() checks and
// strips.
std::string Text(const Output& output) { return std::string(output.bytes.begin(), output.bytes.end()); }

// The reply lines of an outcome, without their CR, joined by "|"; payloads as "<n bytes>".
std::string Describe(const Outcome& outcome) {
    // Builds the one string that most tests compare. A block read that succeeds gives two outputs
    // and so "go:@1 0|<256 bytes>", a plain reply gives "@1 0", and an outcome without outputs
    // gives "", which stands for silence.
    std::string text;
    for (const Output& output : outcome.outputs) {
        if (!text.empty()) text += "|";
        if (output.kind == Output::Kind::Payload) {
            text += '<';  // appended: GCC 12 at -O3 warns of an overlap in a chain of +
            text += std::to_string(output.bytes.size());
            text += " bytes>";
        } else {
            std::string line = Text(output);
            // This check does not end the function, so a wrong ending is reported and the last
            // character is dropped all the same. An output that is not a payload must hold at
            // least one byte for back() and pop_back() to be valid.
            EXPECT_EQ(line.back(), '\r');
            line.pop_back();
            text += (output.kind == Output::Kind::GoAhead ? "go:" : "") + line;
        }
    }
    return text;
}

// Takes the line without its CR and does parsing and execution in one step. What a line changes
// stays in `unit`, such as its ID, its settings or a block it now waits for, so the order of calls
// within a test matters.
Outcome Send(Unit& unit, const std::string& line) { return unit.OnLine(sim::ParseCommandLine(line)); }

struct Exchange {
    const char* line;
    const char* reply;  // "" for no reply
};

// Each case runs its exchanges in order on a fresh unit with ID 1.
struct UnitCase {
    // Becomes part of the test's name through the lambda at the end of the instantiation, so it
    // must be unique among the cases and limited to characters GoogleTest accepts in names.
    const char* name;
    std::vector<Exchange> exchanges;
};

// GoogleTest finds this overload through the namespace of UnitCase and uses it to show the
// parameter. Without it the struct would be printed as raw bytes.
void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.name; }

class UnitTable : public ::testing::TestWithParam<UnitCase> {};

// The unit gets no flash store, which is why a flash command in the table expects an error. A
// mismatch does not stop the loop, so one wrong reply early in a case can make later exchanges
// fail as well; the first reported line is the one to look at.
TEST_P(UnitTable, RepliesInOrder) {
    Unit unit('1', nullptr);
    for (const Exchange& e : GetParam().exchanges) EXPECT_EQ(Describe(Send(unit, e.line)), e.reply) << e.line;
}

// Setting a value and reading it back are paired, with refused values just outside the limits: I56
// takes 2047 while I57 refuses 2048 and -2049. Later rows depend on earlier ones. In IdChange the
// answer to "!1 I1D a" still begins with "@1", after which "?1 IA1" gets silence and "N" gets "@a
// 0". Silence, "", means the line was for another ID; "@1 1" means it was for this unit and was
// refused. Sizes in IR0 reads are hexadecimal, so 2000 yields 8192 bytes and 10 yields 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitTable,
    ::testing::Values(
        UnitCase{"ModelNameAndCheck",
                 {{"?1 IA1", "@1 0 TR-MX8QN-L"}, {"!1 IA1", "@1 0 TR-MX8QN-L"}, {"N", "@1 0"}, {"?1 IA1 x", "@1 1"}}},
        UnitCase{"NotAddressed", {{"?2 IA1", ""}, {"?A IA1", ""}, {"!2 XYZ", ""}, {"!21IA1", ""}, {"", ""}}},
        UnitCase{"Unreadable", {{"!1IA1", "@1 1"}, {"hello", "@1 1"}, {"?1 XYZ", "@1 1"}, {"?1 i00 0", "@1 1"}}},
        UnitCase{"HideSwitchPerChannelAndCode",
                 {{"?1 I00 0", "@1 0 0 0"},
                  {"!1 I01 2 1", "@1 0"},
                  {"?1 I01 2", "@1 0 2 1"},
                  {"?1 I00 2", "@1 0 2 0"},
                  {"?1 I01 1", "@1 0 1 0"},
                  {"!1 I01 2 0", "@1 0"},
                  {"?1 I01 2", "@1 0 2 0"}}},
        UnitCase{"ArgumentChecks",
                 {{"!1 I01 5 1", "@1 1"},       // channel 0 to 4
                  {"!1 I01 2 2", "@1 1"},       // on/off
                  {"!1 I01 2", "@1 1"},         // value missing
                  {"!1 I01 2 1 1", "@1 1"},     // one too many
                  {"?1 I01 2 1", "@1 1"},       // Req carries the key only
                  {"?1 I01", "@1 1"},           // key missing
                  {"!1 I01 x 1", "@1 1"},
                  {"!1 IL0 1", "@1 0"},
                  {"?1 IL0", "@1 0 1"}}},
        UnitCase{"OffsetAndGain",
                 {{"!1 I55 3 1 -2048", "@1 0"},
                  {"?1 I55 3", "@1 0 3 1 -2048"},
                  {"!1 I56 0 0 2047", "@1 0"},
                  {"!1 I57 0 0 2048", "@1 1"},
                  {"!1 I57 0 0 -2049", "@1 1"},
                  {"?1 I58 0", "@1 0 0 0 1.00000000"},
                  {"!1 I5A 0 1 0.00195313", "@1 0"},
                  {"?1 I5A 0", "@1 0 0 1 0.00195313"},
                  {"!1 I59 0 1 8.00000000", "@1 1"},
                  {"!1 I59 0 1 1.0", "@1 1"}}},
        UnitCase{"GammaSwitchKeyedByChannelAndColour",
                 {{"!1 I73 2 1 C", "@1 0"},
                  {"?1 I73 2 1", "@1 0 2 1 C"},
                  {"?1 I73 2 2", "@1 0 2 2 A"},
                  {"!1 I73 2 1 E", "@1 1"},
                  {"!1 I73 2 4 A", "@1 1"}}},
        UnitCase{"PatternGradationModes",
                 {{"!1 I8D 4 3", "@1 0"},
                  {"?1 I8D 4", "@1 0 4 3"},
                  {"!1 I8D 4 5", "@1 1"},
                  {"!1 IPT 1 2 4095", "@1 0"},
                  {"?1 IPT 1", "@1 0 1 2 4095"},
                  {"!1 IPT 1 2 4096", "@1 1"},
                  {"!1 IC1 0 2", "@1 0"},
                  {"?1 IC1 0", "@1 0 0 2"},
                  {"!1 IC1 0 0", "@1 1"},
                  {"?1 ICK", "@1 0 1 1"},
                  {"!1 ICK 2 2", "@1 0"},
                  {"?1 ICK", "@1 0 2 2"},
                  {"!1 ICK 2", "@1 1"},
                  {"!1 IGQ 0 3", "@1 0"},
                  {"!1 IGQ 0 4", "@1 1"},
                  {"!1 IGP 0 255", "@1 0"},
                  {"?1 IGP 0", "@1 0 0 255"},
                  {"!1 IGP 0 256", "@1 1"},
                  {"!1 IE0 1 3", "@1 0"},
                  {"?1 IE0 1", "@1 0 1 3"},
                  {"!1 IE0 1 4", "@1 1"}}},
        UnitCase{"SizeSwitchHasTwoForms",
                 {{"?1 IE1 0", "@1 0 0 1 1"},
                  {"!1 IE1 0 1 3", "@1 0"},
                  {"?1 IE1 0", "@1 0 0 1 3"},
                  {"!1 IE1 0 2 2048 2400", "@1 0"},
                  {"?1 IE1 0", "@1 0 0 2 2048 2400"},
                  {"!1 IE1 0 1 5", "@1 1"},
                  {"!1 IE1 0 1 3 4", "@1 1"},
                  {"!1 IE1 0 2 2049 2400", "@1 1"},
                  {"!1 IE1 0 2 2048", "@1 1"}}},
        UnitCase{"SizeValues",
                 {{"?1 IE3", "@1 0 2048 2400 2048 2400 2048 2400 2048 2400"},
                  {"!1 IE3 1 2 3 4 5 6 7 8", "@1 0"},
                  {"?1 IE3", "@1 0 1 2 3 4 5 6 7 8"},
                  {"!1 IE3 1 2 3 4 5 6 7", "@1 1"},
                  {"!1 IE3 1 2401 3 4 5 6 7 8", "@1 1"},
                  {"!1 IE3 0 2 3 4 5 6 7 8", "@1 1"}}},
        UnitCase{"IdChange",
                 {{"?1 I1D", "@1 0 1"},
                  {"!1 I1D g", "@1 1"},
                  {"!1 I1D a", "@1 0"},  // under the old ID
                  {"?1 IA1", ""},
                  {"?A IA1", ""},        // IDs differ in case
                  {"?a I1D", "@a 0 a"},
                  {"N", "@a 0"}}},
        UnitCase{"SettingsResetKeepsTheId",
                 {{"!1 IGP 2 99", "@1 0"},
                  {"!1 I1D 7", "@1 0"},
                  {"?7 IRS", "@7 0"},  // Req only answers
                  {"?7 IGP 2", "@7 0 2 99"},
                  {"!7 IRT", "@7 0"},  // the unit reset keeps the settings
                  {"?7 IGP 2", "@7 0 2 99"},
                  {"!7 IRS", "@7 0"},
                  {"?7 IGP 2", "@7 0 2 0"},
                  {"!7 IRS x", "@7 1"}}},
        UnitCase{"RegisterSetAndErrors",
                 {{"!1 IR0 0 0 1000 AB", "@1 0"},
                  {"!1 IR0 0 0  ", "@1 1"},          // both CPU edits empty
                  {"!1 IR0 0 0 1000 1AB", "@1 1"},   // too wide for 8 bits
                  {"!1 IR0 0 2 1000 FFFFFFFF", "@1 0"},
                  {"!1 IR0 1 1 27 08 1234", "@1 1"}, // devices 01 to 26
                  {"!1 IR0 1 1 26 08 1234", "@1 0"},
                  {"!1 IR0 2 0 1000 AB", "@1 1"},
                  {"!1 IR0 0 -0 1000 AB", "@1 0"},   // a width written as "-0" is 8 bits
                  {"!1 IR0 0 -1 1000 AB", "@1 1"},
                  {"!1 IR0 01 1 26 08 1234", "@1 0"},  // "01" is the I2C bus
                  {"?1 IR0 0 0 1000 0", "@1 1"},     // read length 1 to 2000h
                  {"?1 IR0 0 0 1000 2001", "@1 1"},
                  {"?1 IR0 0 0 1000 2000", "go:@1 0|<8192 bytes>"},
                  {"?1 IR0 0 0 1000 0x20", "go:@1 0|<32 bytes>"},
                  {"?1 IR0 1 1 12 08 10", "go:@1 0|<16 bytes>"}}},
        UnitCase{"BlockCommandChecks",
                 {{"?1 IE2 0", "go:@1 0|<256 bytes>"},
                  {"?1 IGR 4", "go:@1 0|<256 bytes>"},
                  {"?1 IG2 D 0", "go:@1 0|<8192 bytes>"},
                  {"?1 IE2 5", "@1 1"},
                  {"?1 IG0 E 0", "@1 1"},
                  {"?1 IG0 A", "@1 1"},
                  {"?1 IFL 000000 10", "@1 1"}}},  // no flash given to this unit
        // A channel is one digit 0 to 4: a table's channel indexes its array
        // ("-0" reached index -3), and a key written another way would name
        // another setting than the one the tool reads back.
        UnitCase{"ChannelFieldIsOneDigit",
                 {{"?1 IE2 -0", "@1 1"},
                  {"!1 IE2 -0", "@1 1"},
                  {"?1 IGR -0", "@1 1"},
                  {"!1 IGR 04", "@1 1"},
                  {"?1 IE2 00", "@1 1"},
                  {"?1 IE2 +1", "@1 1"},
                  {"?1 IE2 ", "@1 1"},
                  {"?1 IE2 /", "@1 1"},
                  {"?1 IG0 A -0", "@1 1"},
                  {"!1 IG1 B 04", "@1 1"},
                  {"!1 I01 -0 1", "@1 1"},
                  {"?1 I01 00", "@1 1"},
                  {"!1 IGP 4 7", "@1 0"},
                  {"?1 IGP 04", "@1 1"},
                  {"?1 IGP 4", "@1 0 4 7"},
                  {"!1 I73 2 -0 C", "@1 1"},  // the colour names the setting too
                  {"!1 I73 2 00 C", "@1 1"},
                  {"?1 IE2 4", "go:@1 0|<256 bytes>"},
                  {"?1 IG0 0 4", "go:@1 0|<8192 bytes>"}}}),
    [](const ::testing::TestParamInfo<UnitCase>& param) { return std::string(param.param.name); });

// Returns the first payload, or an empty vector when the command was refused. A comparison with a
// full table then fails by itself, but a test that indexes the result has to assert its size
// first.
std::vector<uint8_t> PayloadOf(const Outcome& outcome) {
    for (const Output& output : outcome.outputs) {
        if (output.kind == Output::Kind::Payload) return output.bytes;
    }
    return {};
}

TEST(UnitBlocks, NeverWrittenTablesHaveTheirDocumentedDefaults) {
    Unit unit('1', nullptr);
    const auto edid = PayloadOf(Send(unit, "?1 IE2 2"));
    // Fatal on purpose: the indexing below would run past the end of a shorter vector.
    ASSERT_EQ(edid.size(), 256u);
    EXPECT_EQ(std::vector<uint8_t>(edid.begin(), edid.begin() + 8),
              std::vector<uint8_t>({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
    // After the eight header bytes each checked byte is its index plus the channel, here 2, so
    // index 8 holds 10.
    EXPECT_EQ(edid[8], 10);
    EXPECT_EQ(edid[255], 1);  // (255 + 2) mod 256
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IGR 3")), Unit::DefaultLut(3));
    const auto gamma = PayloadOf(Send(unit, "?1 IG1 B 4"));
    ASSERT_EQ(gamma.size(), 8192u);
    // Entry 4095 lies in bytes 8190 and 8191, low byte first: FF and 0F make 0x0FFF, which is 4095
    // again. The 8192 bytes are thus 4096 entries of two bytes.
    EXPECT_EQ(gamma[2 * 4095], 0xFF);
    EXPECT_EQ(gamma[2 * 4095 + 1], 0x0F);
}

TEST(UnitBlocks, TableSetTakesThePayloadInPiecesAndStoresItOnlyWhenComplete) {
    Unit unit('1', nullptr);
    const Outcome start = Send(unit, "!1 IG1 B 3");
    EXPECT_EQ(Describe(start), "go:@1 0");
    EXPECT_EQ(start.expectPayload, 8192u);
    std::vector<uint8_t> table(8192);
    // The pattern repeats after 256 bytes, but 5000 is not a multiple of 256, so misplaced pieces
    // show. Index 5000 holds 35000 mod 256 = 184, and a second piece stored from the start of the
    // table would put that 184 where 0 belongs.
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 7);
    // The flag tells the unit whether this piece completes the block. With false there is no reply
    // and the block stays open; the remaining 3192 bytes come with true and bring the final "@1
    // 0".
    EXPECT_EQ(Describe(unit.OnPayload(std::span(table).first(5000), false)), "");
    EXPECT_TRUE(unit.AwaitingPayload());
    EXPECT_EQ(Describe(unit.OnPayload(std::span(table).subspan(5000), true)), "@1 0");
    EXPECT_FALSE(unit.AwaitingPayload());
    // Only a read back shows that both pieces were joined in order, since the reply alone would
    // not reveal a misplaced one.
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IG1 B 3")), table);
    // Other codes, tables and channels keep their own contents.
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IG0 B 3")), Unit::DefaultGamma());
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IG1 C 3")), Unit::DefaultGamma());
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IG1 B 2")), Unit::DefaultGamma());
}

// Cancelling ends the wait without any reply. Bytes that still arrive afterwards belong to no
// block, so even a full 256 bytes marked as the last piece are neither stored nor answered.
TEST(UnitBlocks, CancelledSetLeavesTheTableAsItWas) {
    Unit unit('1', nullptr);
    Send(unit, "!1 IE2 0");
    unit.CancelBlock();
    EXPECT_FALSE(unit.AwaitingPayload());
    EXPECT_EQ(Describe(unit.OnPayload(std::vector<uint8_t>(256, 0x55), true)), "");
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IE2 0")), Unit::DefaultEdid(0));
}

// A refusal after the go-ahead does not end the transfer at once. The unit goes on taking the 100
// and then the 156 bytes that make up the 256, and only the last piece brings the "@1 1". Were the
// wait to end earlier, the rest of the payload would arrive with no block to belong to.
TEST(UnitBlocks, RefusedPayloadIsTakenWholeStoredNowhereAndAnsweredWithTheError) {
    Unit unit('1', nullptr);
    EXPECT_EQ(Describe(Send(unit, "!1 IGR 1")), "go:@1 0");
    unit.RefusePayload();
    EXPECT_EQ(Describe(unit.OnPayload(std::vector<uint8_t>(100, 0xAA), false)), "");
    EXPECT_TRUE(unit.AwaitingPayload());
    EXPECT_EQ(Describe(unit.OnPayload(std::vector<uint8_t>(156, 0xAA), true)), "@1 1");
    EXPECT_FALSE(unit.AwaitingPayload());
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IGR 1")), Unit::DefaultLut(1));
    // The refusal was that block's: the next one is stored.
    Send(unit, "!1 IGR 1");
    EXPECT_EQ(Describe(unit.OnPayload(std::vector<uint8_t>(256, 0x55), true)), "@1 0");
    // Reading the table back shows that the new bytes were stored, not merely acknowledged.
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IGR 1")), std::vector<uint8_t>(256, 0x55));
    // Without a block under way there is nothing to refuse.
    unit.RefusePayload();
    EXPECT_FALSE(unit.AwaitingPayload());
    // This block has to end in "@1 0", which it would not if the refusal made while idle had been
    // remembered for it.
    Send(unit, "!1 IE2 3");
    EXPECT_EQ(Describe(unit.OnPayload(std::vector<uint8_t>(256, 0x66), true)), "@1 0");
}

// Only 100 of the 256 bytes arrive before the stall is reported. Unlike CancelBlock(), which is
// silent, a stall answers with the error, once: a second report finds no block open and gives no
// output.
TEST(UnitBlocks, StalledPayloadIsDroppedWithTheErrorReply) {
    Unit unit('1', nullptr);
    Send(unit, "!1 IE2 1");
    EXPECT_EQ(Describe(unit.OnPayload(std::vector<uint8_t>(100, 0x55), false)), "");
    EXPECT_EQ(Describe(unit.OnPayloadStalled()), "@1 1");
    EXPECT_FALSE(unit.AwaitingPayload());
    // The 100 bytes already taken must not show up in the table, so it is compared whole with its
    // default.
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IE2 1")), Unit::DefaultEdid(1));
    EXPECT_EQ(Describe(unit.OnPayloadStalled()), "");  // nothing pending: nothing to say
}

// Writes one table and one I2C register, then resets and reads both. Each is given a value that
// differs from its default, so a reset that skipped either of them would be seen.
TEST(UnitBlocks, ResetRestoresTablesAndClearsRegisters) {
    Unit unit('1', nullptr);
    Send(unit, "!1 IGR 1");
    unit.OnPayload(std::vector<uint8_t>(256, 0xAA), true);
    Send(unit, "!1 IR0 1 0 21 10 5A");
    Send(unit, "!1 IRS");
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IGR 1")), Unit::DefaultLut(1));
    // A register that was never written reads as the low byte of its address plus the device
    // number. Address 10 is hexadecimal and device 21 decimal, so 16 + 21 = 37 is expected in
    // place of the 5A written before.
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IR0 1 0 21 10 1")), std::vector<uint8_t>{0x10 + 21});
}

// The third field selects the width: 2 writes four bytes and 1 writes two, each with the lowest
// byte at the lowest address. The second write also shows that an address may carry a 0x prefix.
TEST(UnitBlocks, RegistersReadBackWrittenValuesLittleEndianPerTarget) {
    Unit unit('1', nullptr);
    EXPECT_EQ(Describe(Send(unit, "!1 IR0 0 2 1000 11223344")), "@1 0");
    EXPECT_EQ(Describe(Send(unit, "!1 IR0 0 1 0x1004 A1B2")), "@1 0");
    // Reads FFF to 1006, one byte more than was written on either side. The outer bytes show the
    // default of the bus without devices, the low byte of the address: FF for FFF and 06 for 1006.
    // Between them, 11223344 appears as 44 33 22 11 and A1B2 as B2 A1.
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IR0 0 0 FFF 8")),
              std::vector<uint8_t>({0xFF, 0x44, 0x33, 0x22, 0x11, 0xB2, 0xA1, 0x06}));
    // The same address on an I2C device is another register.
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IR0 1 0 05 1000 1")), std::vector<uint8_t>{0x05});
}

// ---------------------------------------------------------------- flash

class UnitFlash : public ::testing::Test {
protected:
    // Members are initialised before SetUp() runs, so the path is already chosen. A fatal failure
    // here keeps the test body from running on a store that did not open.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(m_flash.Open(m_path, &error)) << error;
    }
    // GoogleTest calls this even when SetUp() or the body failed, so the image does not stay
    // behind in the temporary directory.
    void TearDown() override { std::remove(m_path.c_str()); }
    // GoogleTest builds a new fixture for each test, so each one gets its own image and no test
    // sees another's writes.
    std::string m_path = TempFlashPath();
    // A Unit in a test body holds a pointer to this store and is destroyed first, being local to
    // the body.
    sim::FlashStore m_flash;
};

// The six bytes cover 00FFFE to 010003 and so cross the 64 KiB line at 010000. The payload is
// split after two bytes, exactly at that line, which makes the second piece start at an address
// that has to be carried on from the first.
TEST_F(UnitFlash, WriteThenReadBackAcrossPieceBoundaries) {
    Unit unit('1', &m_flash);
    const Outcome start = Send(unit, "!1 IFL 00FFFE 6");
    EXPECT_EQ(Describe(start), "go:@1 0");
    EXPECT_EQ(start.expectPayload, 6u);
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Describe(unit.OnPayload(std::span(data).first(2), false)), "");
    EXPECT_EQ(Describe(unit.OnPayload(std::span(data).subspan(2), true)), "@1 0");
    // Starts one byte early and ends one byte late; the FF at both ends shows that the neighbours
    // are still erased.
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IFL 00FFFD 8")), std::vector<uint8_t>({0xFF, 1, 2, 3, 4, 5, 6, 0xFF}));
}

// The end of the range counts, not only its start: one byte at FFFFFF ends exactly at 16 MiB and
// is allowed, while two bytes there reach one beyond. 1000000 is the first address outside. The
// writes that are refused must not open a block either, which the last check confirms.
TEST_F(UnitFlash, AddressAndSizeMustLieInside16MiB) {
    Unit unit('1', &m_flash);
    EXPECT_EQ(Describe(Send(unit, "?1 IFL FFFFFF 1")), "go:@1 0|<1 bytes>");
    EXPECT_EQ(Describe(Send(unit, "?1 IFL FFFFFF 2")), "@1 1");
    EXPECT_EQ(Describe(Send(unit, "!1 IFL 1000000 1")), "@1 1");
    EXPECT_EQ(Describe(Send(unit, "!1 IFL 000000 0")), "@1 1");
    EXPECT_EQ(Describe(Send(unit, "!1 IFL 000000 -1")), "@1 1");
    EXPECT_EQ(Describe(Send(unit, "!1 IFL 00000G 1")), "@1 1");
    EXPECT_EQ(Describe(Send(unit, "!1 IFL 000000")), "@1 1");
    EXPECT_FALSE(unit.AwaitingPayload());
}

TEST_F(UnitFlash, RefusedPayloadLeavesTheFlashAsItWas) {
    Unit unit('1', &m_flash);
    // Written first so that the old contents differ from erased flash; otherwise a refused write
    // that erased the range could not be told from one that left it alone.
    const std::vector<uint8_t> before = {1, 2, 3, 4};
    Send(unit, "!1 IFL 2000 4");
    ASSERT_EQ(Describe(unit.OnPayload(before, true)), "@1 0");
    Send(unit, "!1 IFL 2000 4");
    unit.RefusePayload();
    const std::vector<uint8_t> refused = {9, 9, 9, 9};
    // The refusal is already in force when this first byte arrives, so it must not reach the
    // flash, not even before the rest has come.
    EXPECT_EQ(Describe(unit.OnPayload(std::span(refused).first(1), false)), "");
    EXPECT_EQ(Describe(unit.OnPayload(std::span(refused).subspan(1), true)), "@1 1");
    EXPECT_EQ(PayloadOf(Send(unit, "?1 IFL 2000 4")), before);
}

// The write itself still reports success, and the fault shows only on reading back. The cell at
// 0x1001 is the second byte of the first write, so 0x22 is stored as 0x22 xor 0xFF = 0xDD, while
// the same data at 0x2000 comes back intact.
TEST_F(UnitFlash, ABadCellInvertsWhatIsWrittenThereAndNothingElse) {
    m_flash.SetBadCell(0x1001);
    const std::vector<uint8_t> data = {0x11, 0x22, 0x33};
    ASSERT_TRUE(m_flash.Write(0x1000, data));
    ASSERT_TRUE(m_flash.Write(0x2000, data));  // away from the cell
    std::vector<uint8_t> back(3);
    ASSERT_TRUE(m_flash.Read(0x1000, back));
    EXPECT_EQ(back, std::vector<uint8_t>({0x11, 0xDD, 0x33}));
    ASSERT_TRUE(m_flash.Read(0x2000, back));
    EXPECT_EQ(back, data);
}

TEST_F(UnitFlash, ACellBadOnceSpoilsTheFirstWriteOverItOnly) {
    m_flash.SetBadCellOnce(0x1001);
    m_flash.SetBadCell(0x1003);  // bad for ever, in the same writes
    const std::vector<uint8_t> data = {0x11, 0x22, 0x33, 0x44};
    // Uses EXPECT because a fatal ASSERT returns without a value and so cannot stand in a lambda
    // that returns the bytes read.
    const auto writeAndReadBack = [&](uint32_t address) {
        std::vector<uint8_t> back(data.size());
        EXPECT_TRUE(m_flash.Write(address, data));
        EXPECT_TRUE(m_flash.Read(address, back));
        return back;
    };
    // A write beside the cell leaves its fault to come.
    EXPECT_EQ(writeAndReadBack(0x0FFD), std::vector<uint8_t>({0x11, 0x22, 0x33, 0x44}));
    // The first write that covers 0x1001 sets off both faults: 0x22 turns into 0xDD and 0x44 at
    // 0x1003 into 0xBB. The write before it covered 0x0FFD to 0x1000 and stopped one short of the
    // cell.
    EXPECT_EQ(writeAndReadBack(0x1000), std::vector<uint8_t>({0x11, 0xDD, 0x33, 0xBB}));
    // The one-time fault is used up, so 0x22 is stored correctly now, and only the lasting fault
    // at 0x1003 is left.
    EXPECT_EQ(writeAndReadBack(0x1000), std::vector<uint8_t>({0x11, 0x22, 0x33, 0xBB}));
}

// If both marks each inverted the byte, the first write would turn 0x22 to 0xDD and back to 0x22
// and the cell would look good. One inversion per write is expected, and the second pass shows
// that the lasting mark survives when the one-time mark is spent.
TEST_F(UnitFlash, ACellBadBothWaysStaysBadAndIsTurnedOverOnce) {
    m_flash.SetBadCell(0x1001);
    m_flash.SetBadCellOnce(0x1001);
    const std::vector<uint8_t> data = {0x11, 0x22};
    for (int write = 1; write <= 2; ++write) {
        std::vector<uint8_t> back(2);
        ASSERT_TRUE(m_flash.Write(0x1000, data));
        ASSERT_TRUE(m_flash.Read(0x1000, back));
        EXPECT_EQ(back, std::vector<uint8_t>({0x11, 0xDD})) << "write " << write;
    }
}

// Reading the last four bytes shows that a new image has its full size and is erased up to its
// end.
TEST_F(UnitFlash, FileIsCreatedErasedAndKeepsWritesForTheNextOpen) {
    std::vector<uint8_t> head(4);
    ASSERT_TRUE(m_flash.Read(sim::FlashStore::kSize - 4, head));
    EXPECT_EQ(head, std::vector<uint8_t>(4, 0xFF));
    const std::vector<uint8_t> data = {9, 8, 7};
    ASSERT_TRUE(m_flash.Write(0x123456, data));
    // The second store opens the same path while m_flash still exists, so a write has to be
    // visible in the file without the first store being closed, and opening an existing image must
    // not erase it.
    sim::FlashStore again;
    std::string error;
    ASSERT_TRUE(again.Open(m_path, &error)) << error;
    std::vector<uint8_t> back(3);
    ASSERT_TRUE(again.Read(0x123456, back));
    EXPECT_EQ(back, data);
}

}  // namespace
