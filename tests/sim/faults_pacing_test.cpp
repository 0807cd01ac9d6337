// The fault layer (what the unit says -> what goes onto the line), the line
// pacer, and the program's options.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/options.h"
#include "sim/pacer.h"

namespace {

using namespace std::chrono_literals;
using sim::FaultSettings;
using sim::Outcome;
using sim::Output;

// Copies the characters without a terminating null, so the bytes end at the \r like a line's.
std::vector<uint8_t> B(const std::string& s) { return {s.begin(), s.end()}; }

// Must differ from '@', by which Describe tells a line from a payload. DescribePayload reports
// each byte that no longer has this value.
constexpr uint8_t kPayloadByte = 7;

Outcome ReqBlock() {  // go-ahead and a 100-byte payload
    Outcome o;
    o.outputs.push_back({Output::Kind::GoAhead, B("@1 0\r")});
    o.outputs.push_back({Output::Kind::Payload, std::vector<uint8_t>(100, kPayloadByte)});
    return o;
}

// A payload as "<n>B", with "!<i>" for each byte i that is not as the unit gave it.
std::string DescribePayload(const std::vector<uint8_t>& bytes) {
    std::string text = std::to_string(bytes.size()) + "B";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == kPayloadByte) continue;
        text += '!';
        text += std::to_string(i);
    }
    return text;
}

Outcome SetBlock() {  // go-ahead, then the unit waits for 256 bytes
    Outcome o;
    o.outputs.push_back({Output::Kind::GoAhead, B("@1 0\r")});
    // The reset cases are measured against this size: a reset after 100 bytes falls inside the
    // payload, one after 256 falls at its end and is no reset.
    o.expectPayload = 256;
    return o;
}

// A reply with no payload in either direction, so the faults that act on payloads must leave it as
// it is.
Outcome Plain() {
    Outcome o;
    o.outputs.push_back({Output::Kind::Reply, B("@1 0 TR-MX8QN-L\r")});
    return o;
}

// One transmission as "<text or n bytes>/<delay>/<gap>".
std::vector<std::string> Describe(const sim::ShapedOutcome& shaped) {
    std::vector<std::string> out;
    for (const sim::Transmission& t : shaped.transmissions) {
        // The emptiness test comes first because front() on an empty vector is undefined.
        const bool line = !t.bytes.empty() && t.bytes.front() == '@';
        // Dropping the last byte removes the \r, so "@1 0\r" sent 250 ms late with no gap reads
        // "@1 0/250/0".
        out.push_back((line ? std::string(t.bytes.begin(), t.bytes.end() - 1) : DescribePayload(t.bytes)) + "/" +
                      std::to_string(t.delayMs) + "/" + std::to_string(t.byteGapMs));
    }
    // The marks follow the transmissions in a fixed order (cancel, refuse, reset), and an expected
    // list has to keep to it.
    if (shaped.cancelBlock) out.push_back("cancel");
    if (shaped.refusePayload) out.push_back("refuse");
    // Tests for presence, not for a nonzero count, so a reset before the first byte still shows as
    // "reset after 0".
    if (shaped.resetAfter) out.push_back("reset after " + std::to_string(*shaped.resetAfter));
    return out;
}

// One row of the table below. The outcome is held as a function, so each test builds a fresh one
// and no row can see another's changes.
struct FaultCase {
    const char* name;
    FaultSettings faults;
    Outcome (*outcome)();
    // The command's number, which faultOn is matched against; it makes no difference in rows that
    // leave faultOn at its default.
    uint64_t command;
    std::vector<std::string> expected;
};

// Starts from the default settings and lets a row change just the fields it names. The parameter
// is a plain function pointer, so the lambdas passed in cannot capture anything.
FaultSettings With(void (*set)(FaultSettings&)) {
    FaultSettings f;
    set(f);
    return f;
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// FaultCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTable : public ::testing::TestWithParam<FaultCase> {};

// Compares the whole list, so a transmission or mark that is extra, lacking or out of order fails
// the row as much as a wrong delay.
TEST_P(FaultTable, ShapesTheUnitsAnswer) {
    const FaultCase& c = GetParam();
    EXPECT_EQ(Describe(sim::ShapeOutcome(c.faults, c.outcome(), c.command)), c.expected);
}

// Each row gives a name, the faults, the unit's outcome, the command number and the expected list.
// Offsets count from 0: corruptPayload 99 hits the last of 100 bytes and 100 hits none.
// shortPayload 30 keeps bytes 0 to 29, so a corruption at 30 is cut off with the rest. With
// faultOn 2 the fault acts on command 2 and spares 1 and 3. Where faults meet, cancelling a block
// wins over refusing its payload or resetting in it. The names become part of the test names, so
// they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaultTable,
    ::testing::Values(
        FaultCase{"None", {}, ReqBlock, 1, {"@1 0/0/0", "100B/0/0"}},
        FaultCase{"NoReplyPlain", With([](FaultSettings& f) { f.noReply = true; }), Plain, 1, {}},
        FaultCase{"NoReplyCancelsABlock", With([](FaultSettings& f) { f.noReply = true; }), SetBlock, 1, {"cancel"}},
        FaultCase{"LateDelaysLinesNotPayload", With([](FaultSettings& f) { f.lateReplyMs = 250; }), ReqBlock, 3,
                  {"@1 0/250/0", "100B/0/0"}},
        FaultCase{"SplitSpacesLineBytesOnly", With([](FaultSettings& f) { f.splitReplyMs = 5; }), ReqBlock, 1,
                  {"@1 0/0/5", "100B/0/0"}},
        FaultCase{"WrongIdReqSendsNoPayload", With([](FaultSettings& f) { f.wrongId = true; }), ReqBlock, 1,
                  {"@2 0/0/0", "cancel"}},
        FaultCase{"WrongIdSetCancels", With([](FaultSettings& f) { f.wrongId = true; }), SetBlock, 1,
                  {"@2 0/0/0", "cancel"}},
        FaultCase{"WrongIdLeavesOrdinaryReplies", With([](FaultSettings& f) { f.wrongId = true; }), Plain, 1,
                  {"@1 0 TR-MX8QN-L/0/0"}},
        FaultCase{"ShortPayload", With([](FaultSettings& f) { f.shortPayload = 30; }), ReqBlock, 1,
                  {"@1 0/0/0", "30B/0/0"}},
        FaultCase{"ShortPayloadZeroSendsNone", With([](FaultSettings& f) { f.shortPayload = 0; }), ReqBlock, 1,
                  {"@1 0/0/0"}},
        FaultCase{"ShortPayloadLongerThanThePayload", With([](FaultSettings& f) { f.shortPayload = 500; }), ReqBlock,
                  1, {"@1 0/0/0", "100B/0/0"}},
        FaultCase{"FaultOnHitsItsCommand",
                  With([](FaultSettings& f) { f.noReply = true; f.faultOn = 2; }), Plain, 2, {}},
        FaultCase{"FaultOnSparesTheOthers",
                  With([](FaultSettings& f) { f.noReply = true; f.faultOn = 2; }), Plain, 3, {"@1 0 TR-MX8QN-L/0/0"}},
        // The go-ahead still goes out as it is: the refusal comes after the payload.
        FaultCase{"RefusePayloadMarksASetBlock", With([](FaultSettings& f) { f.refusePayload = true; }), SetBlock, 1,
                  {"@1 0/0/0", "refuse"}},
        FaultCase{"RefusePayloadLeavesAReqBlock", With([](FaultSettings& f) { f.refusePayload = true; }), ReqBlock, 1,
                  {"@1 0/0/0", "100B/0/0"}},
        FaultCase{"RefusePayloadLeavesOrdinaryReplies", With([](FaultSettings& f) { f.refusePayload = true; }), Plain,
                  1, {"@1 0 TR-MX8QN-L/0/0"}},
        FaultCase{"RefusePayloadOnItsCommandOnly",
                  With([](FaultSettings& f) { f.refusePayload = true; f.faultOn = 2; }), SetBlock, 1, {"@1 0/0/0"}},
        FaultCase{"RefusePayloadOnTheNthCommand",
                  With([](FaultSettings& f) { f.refusePayload = true; f.faultOn = 2; }), SetBlock, 2,
                  {"@1 0/0/0", "refuse"}},
        FaultCase{"WrongIdCancelsRatherThanRefuses",
                  With([](FaultSettings& f) { f.refusePayload = true; f.wrongId = true; }), SetBlock, 1,
                  {"@2 0/0/0", "cancel"}},
        FaultCase{"NoReplyCancelsRatherThanRefuses",
                  With([](FaultSettings& f) { f.refusePayload = true; f.noReply = true; }), SetBlock, 1, {"cancel"}},
        // Of a Req payload the bytes sent are wrong; a Set payload's byte is
        // corrupted on its way in (CorruptedByteIn).
        FaultCase{"CorruptPayloadInvertsOneByteOfAReqPayload", With([](FaultSettings& f) { f.corruptPayload = 99; }),
                  ReqBlock, 1, {"@1 0/0/0", "100B!99/0/0"}},
        FaultCase{"CorruptPayloadBeyondThePayload", With([](FaultSettings& f) { f.corruptPayload = 100; }), ReqBlock,
                  1, {"@1 0/0/0", "100B/0/0"}},
        FaultCase{"CorruptPayloadOnItsCommandOnly",
                  With([](FaultSettings& f) { f.corruptPayload = 0; f.faultOn = 2; }), ReqBlock, 1,
                  {"@1 0/0/0", "100B/0/0"}},
        FaultCase{"CorruptPayloadCutOffByShortPayload",
                  With([](FaultSettings& f) { f.corruptPayload = 30; f.shortPayload = 30; }), ReqBlock, 1,
                  {"@1 0/0/0", "30B/0/0"}},
        FaultCase{"CorruptPayloadLeavesReplyLines", With([](FaultSettings& f) { f.corruptPayload = 1; }), Plain, 1,
                  {"@1 0 TR-MX8QN-L/0/0"}},
        FaultCase{"ResetInPayloadCutsASetBlock", With([](FaultSettings& f) { f.resetInPayload = 100; }), SetBlock, 1,
                  {"@1 0/0/0", "reset after 100"}},
        FaultCase{"ResetInPayloadBeforeItsFirstByte", With([](FaultSettings& f) { f.resetInPayload = 0; }), SetBlock,
                  1, {"@1 0/0/0", "reset after 0"}},
        FaultCase{"ResetInPayloadAtItsEndIsNoReset", With([](FaultSettings& f) { f.resetInPayload = 256; }),
                  SetBlock, 1, {"@1 0/0/0"}},
        FaultCase{"ResetInPayloadLeavesAReqBlock", With([](FaultSettings& f) { f.resetInPayload = 10; }), ReqBlock,
                  1, {"@1 0/0/0", "100B/0/0"}},
        FaultCase{"ResetInPayloadOnItsCommandOnly",
                  With([](FaultSettings& f) { f.resetInPayload = 10; f.faultOn = 2; }), SetBlock, 3, {"@1 0/0/0"}},
        FaultCase{"NoReplyCancelsRatherThanResets",
                  With([](FaultSettings& f) { f.resetInPayload = 10; f.noReply = true; }), SetBlock, 1, {"cancel"}}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

// A received payload may arrive in pieces; a row describes one piece and whether the byte to
// corrupt lies in it.
struct IncomingCorruption {
    const char* name;
    FaultSettings faults;
    uint64_t command;
    uint64_t offset;  // where the piece begins in the payload
    size_t size;
    // Counted from the start of the piece, not of the payload; empty when this piece is to be left
    // alone.
    std::optional<size_t> expected;
};

// A piece covers offset up to, but not including, offset + size. Byte 5 in a piece that begins at
// 4 is therefore index 1, while a piece of 5 bytes from 0 ends at byte 4 and misses it.
TEST(Faults, CorruptPayloadHitsTheOnePieceOfAReceivedPayloadThatHoldsTheByte) {
    const FaultSettings byte5 = With([](FaultSettings& f) { f.corruptPayload = 5; });
    const FaultSettings byte5OfCommand2 = With([](FaultSettings& f) { f.corruptPayload = 5; f.faultOn = 2; });
    const IncomingCorruption cases[] = {
        {"in the first piece", byte5, 1, 0, 10, 5},
        {"in a later piece", byte5, 1, 4, 10, 1},
        {"first byte of a piece", byte5, 1, 5, 1, 0},
        {"piece after it", byte5, 1, 6, 10, std::nullopt},
        {"piece before it", byte5, 1, 0, 5, std::nullopt},
        {"the command it is on", byte5OfCommand2, 2, 0, 10, 5},
        {"another command", byte5OfCommand2, 3, 0, 10, std::nullopt},
        {"no fault", {}, 1, 0, 10, std::nullopt},
    };
    for (const IncomingCorruption& c : cases) {
        EXPECT_EQ(sim::CorruptedByteIn(c.faults, c.command, c.offset, c.size), c.expected) << c.name;
    }
}

TEST(Faults, OtherIdNeverMatchesTheUnitsIdInAnyCase) {
    for (char id : std::string("0123456789ABCDEFabcdef")) {
        const char other = sim::OtherId(id);
        // Both sides are folded to lower case, so answering 'a' with 'A' would count as a match
        // and fail.
        EXPECT_NE(std::tolower(other), std::tolower(id)) << id;
        // The replacement must itself be a usable id, so that a wrong-id reply is still a
        // well-formed one.
        EXPECT_TRUE(sim::IsUnitId(other));
    }
}

// ---------------------------------------------------------------- pacer

TEST(LinePacer, UnlimitedWithoutARate) {
    // A rate of 0 stands for no limit, so nothing may be divided by it on the way to an allowance.
    sim::LinePacer pacer(0);
    const auto t = sim::LinePacer::Clock::now();
    EXPECT_FALSE(pacer.Limited());
    // The exact figure is left open; it only has to be larger than a sender would ask for at once.
    EXPECT_GT(pacer.Allowance(t), size_t{1} << 30);
    EXPECT_EQ(pacer.NextByteAt(t), t);
}

TEST(LinePacer, HoldsTheLineRateOfTenBitsPerByte) {
    sim::LinePacer pacer(19200);  // 1920 bytes/s: 520833 ns a byte
    // The instants are made up and handed to the pacer, so a second of line time passes without
    // sleeping and the results do not depend on the machine's speed.
    const auto t0 = sim::LinePacer::Clock::time_point{} + 100s;
    // After idling, at most 10 ms of line time (19 bytes) go at once.
    EXPECT_EQ(pacer.Allowance(t0), 19u);
    // At 1920 bytes/s, 10 ms is worth 19.2 bytes, cut to 19. Consuming them uses up the burst, so
    // the next byte has to wait.
    pacer.Consume(19, t0);
    EXPECT_EQ(pacer.Allowance(t0), 0u);
    const auto next = pacer.NextByteAt(t0);
    EXPECT_GT(next, t0);
    // A byte takes about 521 us, so the wait has to end within 600 us.
    EXPECT_LE(next - t0, 600us);
    // The promised instant must be late enough for a whole byte. If it were rounded down, a sender
    // waking then would find an allowance of 0 and have to wait again.
    EXPECT_EQ(pacer.Allowance(next), 1u);
    // One second of steady sending passes 1920 bytes, give or take the burst.
    size_t sent = 0;
    // Starts at t0 again, where the burst is already spent. Each 1 ms step earns 1.92 bytes, so
    // the pacer has to carry fractions over: cutting every step to 1 byte would pass only about
    // 1000 in the second.
    for (auto t = t0; t < t0 + 1s; t += 1ms) {
        const size_t n = pacer.Allowance(t);
        pacer.Consume(n, t);
        sent += n;
    }
    EXPECT_GE(sent, 1900u);
    EXPECT_LE(sent, 1921u);
}

TEST(LinePacer, BurstIsCappedInBytesAtHighRates) {
    sim::LinePacer pacer(10000000);  // 1 MB/s: 10 ms would be 10000 bytes
    const auto t0 = sim::LinePacer::Clock::time_point{} + 100s;
    // The cap in bytes has to win over the 10000 bytes that the time limit alone would let
    // through.
    EXPECT_EQ(pacer.Allowance(t0), static_cast<size_t>(sim::LinePacer::kMaxBurst));
}

// ---------------------------------------------------------------- options

TEST(Options, ReadsEveryOption) {
    // Mixes "--name value" with "--name=value" on purpose, as both forms have to be read.
    const auto r = sim::ParseOptions({"--id", "c", "--link=/tmp/x", "--flash", "/tmp/f", "--baud", "19200",
                                      "--exit-after-hangup", "--verbose", "--no-reply", "--late-reply", "5",
                                      "--split-reply=6", "--wrong-id", "--short-payload", "0", "--hangup-after", "9",
                                      "--fault-on", "3", "--payload-timeout", "250", "--bad-cell", "1aF",
                                      "--refuse-payload", "--hangup-after-sent=17"});
    // ASSERT stops here on a failed parse, since the options checked below would mean nothing; the
    // parser's error text is shown instead.
    ASSERT_EQ(r.action, sim::OptionsResult::Action::Run) << r.error;
    const sim::Options& o = r.options;
    // The id keeps the case it was given in.
    EXPECT_EQ(o.id, 'c');
    EXPECT_EQ(o.linkPath, "/tmp/x");
    EXPECT_EQ(o.flashPath, "/tmp/f");
    EXPECT_EQ(o.baud, 19200u);
    EXPECT_TRUE(o.exitAfterHangup && o.verbose && o.faults.noReply && o.faults.wrongId);
    EXPECT_EQ(o.faults.lateReplyMs, 5u);
    EXPECT_EQ(o.faults.splitReplyMs, 6u);
    // Zero is a real setting, not the same as leaving the option out: ShapeOutcome then sends the
    // go-ahead and no payload.
    EXPECT_EQ(o.faults.shortPayload, 0u);
    EXPECT_EQ(o.hangupAfter, 9u);
    EXPECT_EQ(o.faults.faultOn, 3u);
    EXPECT_EQ(o.payloadTimeoutMs, 250u);
    // Read as hexadecimal without a prefix and in either case: 1aF is 256 + 160 + 15 = 431.
    EXPECT_EQ(o.badCell, 0x1AFu);
    EXPECT_TRUE(o.faults.refusePayload);
    EXPECT_EQ(o.hangupAfterSent, 17u);
}

TEST(Options, FaultsAreOffUnlessAsked) {
    const auto r = sim::ParseOptions({});
    ASSERT_EQ(r.action, sim::OptionsResult::Action::Run) << r.error;
    EXPECT_FALSE(r.options.faults.refusePayload);
    // These are optionals, so "not asked for" is an empty value and not a count of zero.
    EXPECT_FALSE(r.options.hangupAfter.has_value());
    EXPECT_FALSE(r.options.hangupAfterSent.has_value());
}

TEST(Options, ReadsTheFaultsThatHappenOnce) {
    const auto r = sim::ParseOptions({"--corrupt-payload", "0", "--reset-in-payload=262143", "--silent-for", "0",
                                      "--bad-cell-once", "40010"});
    ASSERT_EQ(r.action, sim::OptionsResult::Action::Run) << r.error;
    // An empty optional does not equal 0u, so this also proves that a given zero is kept apart
    // from an option left out.
    EXPECT_EQ(r.options.faults.corruptPayload, 0u);
    EXPECT_EQ(r.options.faults.resetInPayload, 262143u);
    EXPECT_EQ(r.options.faults.silentForMs, 0u);
    // Hexadecimal even when all the digits are decimal ones, so 40010 becomes 0x40010.
    EXPECT_EQ(r.options.badCellOnce, 0x40010u);
    // The one-time bad cell has its own field and must not switch on the lasting one.
    EXPECT_FALSE(r.options.badCell.has_value());
    const auto none = sim::ParseOptions({});
    // Each operand is tested for presence, so one set by default would fail the check even if it
    // held 0.
    EXPECT_FALSE(none.options.faults.corruptPayload || none.options.faults.resetInPayload ||
                 none.options.faults.silentForMs || none.options.badCellOnce);
    // 4294967296 is 2^32, one more than 32 bits can hold, and must be refused rather than wrap
    // round to 0. The rows with one string lack the value, and 0x10 is refused for its prefix.
    const std::vector<std::vector<std::string>> bad = {
        {"--corrupt-payload", "-1"}, {"--corrupt-payload"},        {"--reset-in-payload", "x"},
        {"--silent-for", "1s"},      {"--silent-for", ""},          {"--bad-cell-once", "0x10"},
        {"--bad-cell-once", "g"},    {"--reset-in-payload", "4294967296"},
    };
    for (const auto& args : bad) {
        EXPECT_EQ(sim::ParseOptions(args).action, sim::OptionsResult::Action::Fail) << args[0];
    }
    for (const char* option : {"--corrupt-payload", "--reset-in-payload", "--silent-for", "--bad-cell-once"}) {
        EXPECT_NE(sim::HelpText().find(option), std::string::npos) << option;
    }
}

TEST(Options, ReadsTheUnitSwapOptions) {
    const auto r = sim::ParseOptions({"--absent", "--fault-unit", "3"});
    ASSERT_EQ(r.action, sim::OptionsResult::Action::Run) << r.error;
    EXPECT_TRUE(r.options.absent);
    EXPECT_EQ(r.options.faultUnit, 3u);
    const auto none = sim::ParseOptions({});
    EXPECT_FALSE(none.options.absent);
    EXPECT_EQ(none.options.faultUnit, 0u);  // every unit
    // Zero is refused when asked for, because as the default it already means every unit. "2nd"
    // shows that the whole value must be a number, not just its start, and --absent takes no
    // value.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--fault-unit", "0"}, {"--fault-unit"}, {"--fault-unit", "-1"}, {"--fault-unit", "2nd"}, {"--absent=1"}}) {
        EXPECT_EQ(sim::ParseOptions(args).action, sim::OptionsResult::Action::Fail) << args[0];
    }
    // The help has to name the two signals as well as the options.
    for (const char* said : {"--absent", "--fault-unit", "SIGUSR1", "SIGUSR2"}) {
        EXPECT_NE(sim::HelpText().find(said), std::string::npos) << said;
    }
}

TEST(Options, RefusesWhatItCannotUse) {
    // Counts that start at 1 refuse 0, as --fault-on and both hangup options do here, while
    // --short-payload accepts it. A baud of 0 is refused too, although LinePacer takes 0 as
    // unlimited. --device and --link are each known options but cannot be given together.
    const std::vector<std::vector<std::string>> bad = {
        {"--id", "G"},      {"--id", "12"},      {"--baud", "0"},       {"--baud", "fast"},
        {"--late-reply"},   {"--fault-on", "0"}, {"--hangup-after", "0"}, {"--no-reply=1"},
        {"--bogus"},        {"--device", "/dev/ttyS0", "--link", "/tmp/l"}, {"--short-payload", "-1"},
        {"--bad-cell", "12g"},  {"--bad-cell", ""},
        {"--refuse-payload=1"}, {"--hangup-after-sent", "0"}, {"--hangup-after-sent", "-1"},
        {"--hangup-after-sent", "1k"}, {"--hangup-after-sent"},
    };
    for (const auto& args : bad) {
        EXPECT_EQ(sim::ParseOptions(args).action, sim::OptionsResult::Action::Fail) << args[0];
    }
    // Help and version take precedence over running, even after an option that was read without
    // trouble.
    EXPECT_EQ(sim::ParseOptions({"--baud", "9600", "--help"}).action, sim::OptionsResult::Action::Help);
    EXPECT_EQ(sim::ParseOptions({"--baud", "9600", "--version"}).action, sim::OptionsResult::Action::Version);
}

TEST(Options, HelpNamesEveryOption) {
    const std::string help = sim::HelpText();
    // The list is kept by hand, so a new option has to be added here to be covered. The faults
    // that happen once and the unit swap options are looked up in their own tests above.
    for (const char* option : {"--link", "--device", "--exit-after-hangup", "--baud", "--id", "--flash", "--verbose",
                               "--no-reply", "--late-reply", "--split-reply", "--wrong-id", "--short-payload",
                               "--hangup-after", "--hangup-after-sent", "--refuse-payload", "--fault-on",
                               "--bad-cell", "--help", "--version"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

}  // namespace
