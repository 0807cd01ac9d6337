// The framer (bytes in, lines and payload pieces out) and the command-line
// parser (a line in, its parts out).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/command_line.h"
#include "sim/framer.h"

namespace {

using sim::CommandLine;
using sim::Framer;
using sim::Mode;

std::span<const uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// What the framer hands out, as text: "L:<line>", "O" (overlong), "P:<bytes>"
// or "P*:<bytes>" for the last piece of a payload.
std::vector<std::string> Drain(Framer& framer, size_t payloadAfterFirstLine = 0) {
    // Next fills the one event object over and over until it has no more to give, so a line or
    // payload piece is copied into the text before the next call.
    std::vector<std::string> out;
    Framer::Event event;
    while (framer.Next(&event)) {
        switch (event.kind) {
        case Framer::EventKind::Line:
            out.push_back("L:" + event.line);
            // The payload has to be announced before Next is called again, as the unit does it
            // between two events. With "!1 IGR 0\rab\rc?1 IA1\r" and 4 announced, the next four
            // bytes "ab\rc" are payload; without it, "ab" would be taken for a line ended by its
            // CR. The size check limits this to a line that is the first event of this call.
            if (out.size() == 1 && payloadAfterFirstLine > 0) framer.ExpectPayload(payloadAfterFirstLine);
            break;
        case Framer::EventKind::Overlong:
            out.push_back("O");
            break;
        case Framer::EventKind::Payload:
            out.push_back(std::string(event.payloadComplete ? "P*:" : "P:") +
                          std::string(event.payload.begin(), event.payload.end()));
            break;
        }
    }
    return out;
}

struct FramerCase {
    const char* name;
    std::vector<std::string> feeds;  // one Feed each, events drained after each
    size_t payload;                  // announced after the first line, as the unit does after a go-ahead
    std::vector<std::string> events;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. A failure then shows the case's name, not a dump of its bytes.
void PrintTo(const FramerCase& c, std::ostream* os) { *os << c.name; }

class FramerTable : public ::testing::TestWithParam<FramerCase> {};

// Events are gathered over all feeds and compared as one list, so a case fixes their order but not
// which feed brought which event.
TEST_P(FramerTable, HandsOutLinesAndPayloadsInOrder) {
    const FramerCase& c = GetParam();
    Framer framer;
    std::vector<std::string> events;
    // Drain counts its events per call, so it would announce the payload again after the first
    // line of a later feed. The flag turns once a feed has given any event: in "LineInPieces" the
    // first two feeds give none and leave it as it was.
    bool announced = false;
    for (const std::string& feed : c.feeds) {
        framer.Feed(AsBytes(feed));
        const auto got = Drain(framer, announced ? 0 : c.payload);
        if (!got.empty()) announced = true;
        events.insert(events.end(), got.begin(), got.end());
    }
    EXPECT_EQ(events, c.events);
}

// One byte more than the 512 that "LineOfTheLimitIsALine" still gets back as a line.
const std::string kLong(513, 'x');

// An LF is dropped between lines but kept in a payload: in "PayloadOverSeveralReads" the 6 bytes
// are "a", "b\n" and "cd\r", 1 + 2 + 3, each handed out with its own feed. The names become parts
// of the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FramerTable,
    ::testing::Values(
        FramerCase{"OneLine", {"?1 IA1\r"}, 0, {"L:?1 IA1"}},
        FramerCase{"LineInPieces", {"?1 ", "IA", "1\r"}, 0, {"L:?1 IA1"}},
        FramerCase{"TwoLinesInOneRead", {"N\r?1 IA1\r"}, 0, {"L:N", "L:?1 IA1"}},
        FramerCase{"LfDropped", {"\n?1 IA1\r\n", "N\r"}, 0, {"L:?1 IA1", "L:N"}},
        FramerCase{"NoCrNoLine", {"?1 IA1"}, 0, {}},
        FramerCase{"EmptyLine", {"\r"}, 0, {"L:"}},
        FramerCase{"PayloadInTheSameReadAsTheCr", {"!1 IGR 0\rab\rc?1 IA1\r"}, 4,
                   {"L:!1 IGR 0", "P*:ab\rc", "L:?1 IA1"}},
        FramerCase{"PayloadOverSeveralReads", {"!1 IGR 0\ra", "b\n", "cd\r"}, 6,
                   {"L:!1 IGR 0", "P:a", "P:b\n", "P*:cd\r"}},
        FramerCase{"LineOfTheLimitIsALine", {std::string(512, 'y') + "\r"}, 0, {"L:" + std::string(512, 'y')}},
        FramerCase{"OverlongWithItsCr", {kLong + "\rN\r"}, 0, {"O", "L:N"}},
        FramerCase{"OverlongWithoutCrReportedOnceTailDropped", {kLong, "more", "tail\rN\r"}, 0, {"O", "L:N"}}),
    [](const ::testing::TestParamInfo<FramerCase>& param) { return std::string(param.param.name); });

TEST(Framer, ByteByByteFeedGivesTheSameAsOneFeed) {
    // The payload is nothing but CRs, so a framer that looked for line ends in it would hand out
    // empty lines in place of one piece of 256 bytes.
    const std::string stream = "!1 IE2 3\r" + std::string(256, '\r') + "?1 IE2 3\r";
    Framer whole;
    whole.Feed(AsBytes(stream));
    const auto expected = Drain(whole, 256);
    Framer pieces;
    std::vector<std::string> got;
    std::string payload;
    for (char c : stream) {
        pieces.Feed(AsBytes(std::string(1, c)));
        // Drain runs once, before the loop adds anything to got. The 256 is therefore offered with
        // every byte up to the CR of the first line, and no longer once that line is in got.
        for (const std::string& e : Drain(pieces, got.empty() ? 256 : 0)) {
            if (e.rfind("P", 0) == 0) {
                // A payload fed byte by byte comes out in many pieces, so they are joined here and
                // entered as one when the last arrives, to compare with the single piece of the
                // whole feed. The cut is at the first colon, the one Drain put in.
                payload += e.substr(e.find(':') + 1);
                if (e.rfind("P*", 0) == 0) got.push_back("P*:" + payload);
            } else {
                got.push_back(e);
            }
        }
    }
    EXPECT_EQ(got, expected);
    // Equal events alone would not show bytes left over in the framer.
    EXPECT_EQ(pieces.Buffered(), 0u);
}

TEST(Framer, CancelledPayloadLeavesTheRestToCommandLines) {
    Framer framer;
    framer.Feed(AsBytes("!1 IE2 0\rab"));
    // Two of the 256 bytes have come and 254 are outstanding; without the cancel, the seven bytes
    // of the next feed would go out as payload.
    EXPECT_EQ(Drain(framer, 256), (std::vector<std::string>{"L:!1 IE2 0", "P:ab"}));
    framer.CancelPayload();
    framer.Feed(AsBytes("?1 IA1\r"));
    EXPECT_EQ(Drain(framer), (std::vector<std::string>{"L:?1 IA1"}));
}

TEST(Framer, RestartForgetsWhatWasFedAndAnyPayloadStillExpected) {
    struct Case {
        const char* name;
        std::string fed;
        size_t payload;  // announced after the first line
    };
    const Case cases[] = {
        {"a line begun", "?1 IA", 0},
        {"the line after the one handed out", "?1 IA1\r?1 I00 0\r", 0},
        {"an overlong line being dropped", kLong, 0},
        {"a payload under way", "!1 IE2 0\rab", 256},
    };
    for (const Case& c : cases) {
        Framer framer;
        framer.Feed(AsBytes(c.fed));
        Framer::Event event;
        // One call only, its result unchecked: a line begun gives no event, the overlong line
        // gives its report and leaves the framer dropping, and in the other cases what follows the
        // first line stays buffered for Restart to forget.
        framer.Next(&event);
        if (c.payload > 0) framer.ExpectPayload(c.payload);
        framer.Restart();
        EXPECT_EQ(framer.Buffered(), 0u) << c.name;
        EXPECT_EQ(framer.PayloadOutstanding(), 0u) << c.name;
        // A fresh line shows state that the two counts may not. Had "?1 IA" survived, the line
        // would be "?1 IAN"; had the dropping gone on, "N" would be lost with the tail.
        framer.Feed(AsBytes("N\r"));
        EXPECT_EQ(Drain(framer), (std::vector<std::string>{"L:N"})) << c.name;
    }
}

// ---------------------------------------------------------------- command lines

struct LineCase {
    const char* line;
    CommandLine::Kind kind;
    Mode mode;
    char id;
    const char* code;
    std::vector<std::string> args;
};

// The quotes make an empty line and trailing spaces visible in a failure.
void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class CommandLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTable, SplitsIntoItsParts) {
    const LineCase& c = GetParam();
    const CommandLine parsed = sim::ParseCommandLine(c.line);
    EXPECT_EQ(parsed.kind, c.kind);
    // Only these two kinds have their mode and ID checked; for the others the Set and 0 in the
    // table merely fill the fields. Code and arguments are compared for every kind, so a malformed
    // line must leave both empty.
    if (c.kind == CommandLine::Kind::Command || c.kind == CommandLine::Kind::Malformed) {
        EXPECT_EQ(parsed.mode, c.mode);
        EXPECT_EQ(parsed.id, c.id);
    }
    EXPECT_EQ(parsed.code, c.code);
    EXPECT_EQ(parsed.args, c.args);
}

using K = CommandLine::Kind;
// A line counts as malformed once it has its mark and an ID but no code set off by a single space:
// "!1IA1" still yields the ID '1', while "!" alone is unframed. In "!1 IR0 0 0  " the two spaces
// at the end each open an empty field, which makes four arguments.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTable,
    ::testing::Values(LineCase{"?a IA1", K::Command, Mode::Req, 'a', "IA1", {}},
                      LineCase{"!F IRT", K::Command, Mode::Set, 'F', "IRT", {}},
                      LineCase{"!1 I01 2 1", K::Command, Mode::Set, '1', "I01", {"2", "1"}},
                      LineCase{"!1 I55 3 1 -2048", K::Command, Mode::Set, '1', "I55", {"3", "1", "-2048"}},
                      LineCase{"!1 IFL 040000 37856", K::Command, Mode::Set, '1', "IFL", {"040000", "37856"}},
                      LineCase{"?1 IR0 1 1 12 08 10", K::Command, Mode::Req, '1', "IR0", {"1", "1", "12", "08", "10"}},
                      // Empty edits leave empty fields with their separators.
                      LineCase{"!1 IR0 0 0  ", K::Command, Mode::Set, '1', "IR0", {"0", "0", "", ""}},
                      LineCase{"?2 IA1", K::Command, Mode::Req, '2', "IA1", {}},
                      LineCase{"N", K::CommCheck, Mode::Set, 0, "", {}},
                      LineCase{"", K::Empty, Mode::Set, 0, "", {}},
                      LineCase{"!1IA1", K::Malformed, Mode::Set, '1', "", {}},
                      LineCase{"?1 ", K::Malformed, Mode::Req, '1', "", {}},
                      LineCase{"?1  IA1", K::Malformed, Mode::Req, '1', "", {}},
                      LineCase{"NN", K::Unframed, Mode::Set, 0, "", {}},
                      LineCase{"hello", K::Unframed, Mode::Set, 0, "", {}},
                      LineCase{"!", K::Unframed, Mode::Set, 0, "", {}}));

}  // namespace
