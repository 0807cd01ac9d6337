// The Telnet / RFC 2217 codec of an rfc2217:// port: the line's 0xFF bytes
// doubled and undoubled wherever the server's bytes are split, the answers
// to the server's negotiation, subnegotiations kept within their bound, the
// line-state notifications as the port's error word, and the requests that
// set the line with the answers that settle them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/dcb.h"
#include "link/serial_port.h"
#include "link/telnet_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace telnet;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Pieces are appended in the order given, and since a part can be a braced byte list, Text, Verb,
// Reply or another Join, a table row reads in the order its bytes travel.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A negotiation command is these three bytes and nothing more. It has no terminator, unlike a
// subnegotiation, which runs until IAC SE.
Bytes Verb(uint8_t verb, uint8_t option) { return {kIac, verb, option}; }

// A COM port reply of the server: IAC SB 44 (100 + command) value IAC SE.
Bytes Reply(uint8_t command, Bytes value) {
    // The value goes in exactly as given, so a caller whose value holds 0xFF must double it first,
    // or the byte would start a Telnet command inside the reply. The cast is needed because the
    // sum is an int, which a braced list of bytes would refuse as narrowing.
    return Join({{kIac, kSb, kComPort, static_cast<uint8_t>(kServerReply + command)}, value, {kIac, kSe}});
}

// A client that has made its offers, as an open port's is.
TelnetClient Offered() {
    // The bytes to send are ignored here; the call matters for what the client remembers. Once the
    // offers are made, a DO or WILL for one of them is an acknowledgement and calls for no answer.
    TelnetClient client;
    client.Offers();
    return client;
}

// Returns only the payload of this one piece. The state of a half-read command stays in the
// client, so consecutive calls on the same client read one continuous stream, while answers and
// error flags are fetched separately.
Bytes Decode(TelnetClient* client, const Bytes& wire) {
    Bytes payload;
    client->Receive(wire.data(), wire.size(), &payload);
    return payload;
}

// ---------------------------------------------------------------- the line's bytes

TEST(TelnetCodec, EachFfOfTheLineIsDoubledOnTheWayOut) {
    const struct {
        Bytes payload;
        Bytes wire;
    } rows[] = {
        {{}, {}},
        {Text("?1 IA1\r"), Text("?1 IA1\r")},
        {{0xFF}, {0xFF, 0xFF}},
        {{0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {{0x00, 0xFF, 0x0D, 0xFE}, {0x00, 0xFF, 0xFF, 0x0D, 0xFE}},
    };
    for (const auto& row : rows) {
        // The byte already in the buffer shows that AppendEscaped adds to the vector rather than
        // replacing it. Even the empty payload must leave 0x41 in place.
        Bytes wire = {0x41};  // appended after what is there
        AppendEscaped(row.payload.data(), row.payload.size(), &wire);
        EXPECT_EQ(wire, Join({{0x41}, row.wire})) << ::testing::PrintToString(row.payload);
    }
}

TEST(TelnetCodec, APartlySentWriteCountsTheLineBytesItCarries) {
    // A line byte counts as carried from its first wire byte on. With 4 wire bytes sent, FF FF 41
    // FF, the count is 3 and halfSent is true, because the second FF of the last pair is still
    // owed. A sender that resumed at payload byte 3 without sending it would leave a lone IAC on
    // the wire.
    const Bytes payload = {0xFF, 0x41, 0xFF};  // on the wire: FF FF 41 FF FF
    const struct {
        size_t wireSent;
        size_t payload;
        bool halfSent;
    } rows[] = {{0, 0, false}, {1, 1, true}, {2, 1, false}, {3, 2, false}, {4, 3, true}, {5, 3, false}};
    for (const auto& row : rows) {
        const EscapedPart part = PayloadSent(payload.data(), payload.size(), row.wireSent);
        EXPECT_EQ(part.payload, row.payload) << row.wireSent;
        EXPECT_EQ(part.halfSent, row.halfSent) << row.wireSent;
    }
}

// Whatever the server sends, cut in two at every place: the same line bytes.
TEST(TelnetCodec, TheServersBytesGiveTheLinesBytesWhereverTheyAreSplit) {
    const struct {
        Bytes wire;
        Bytes payload;
    } rows[] = {
        {Join({Text("a"), {kIac, kIac}, Text("b")}), {'a', 0xFF, 'b'}},
        {{kIac, kIac, kIac, kIac}, {0xFF, 0xFF}},
        {Join({Text("a"), Verb(kWill, kSuppressGoAhead), Text("b")}), Text("ab")},
        {Join({Text("x"), Reply(kSetBaudRate, {0, 0, 0x4B, 0}), Text("y")}), Text("xy")},
        {Join({{kIac, 241}, Text("@1 0\r")}), Text("@1 0\r")},  // NOP
        {Join({Reply(kNotifyLineState, {kIac, kIac}), {0x0D}}), {0x0D}},
    };
    for (const auto& row : rows) {
        // Both ends are included, so one piece is empty at cut 0 and at the full size. The cuts
        // between fall inside each pair, verb and subnegotiation.
        for (size_t cut = 0; cut <= row.wire.size(); ++cut) {
            // Each cut needs a fresh client, since negotiation already settled by an earlier cut
            // would otherwise change how the same bytes are handled.
            TelnetClient client = Offered();
            Bytes payload = Decode(&client, Bytes(row.wire.begin(), row.wire.begin() + static_cast<long>(cut)));
            const Bytes rest = Decode(&client, Bytes(row.wire.begin() + static_cast<long>(cut), row.wire.end()));
            payload.insert(payload.end(), rest.begin(), rest.end());
            EXPECT_EQ(payload, row.payload) << ::testing::PrintToString(row.wire) << " cut at " << cut;
        }
    }
}

// ---------------------------------------------------------------- negotiation

TEST(TelnetCodec, TheServersNegotiationIsAnsweredByThePolicy) {
    // In the greeting only three of the seven commands get an answer. WILL and DO for
    // suppress-go-ahead are accepted and WILL echo is refused; DONT echo asks for what already
    // holds, and the binary and COM port commands acknowledge our offers. Answering only real
    // changes keeps two ends from acknowledging each other forever.
    const struct {
        const char* what;
        Bytes server;
        Bytes answers;
    } rows[] = {
        {"ser2net's greeting",
         Join({Verb(kWill, kSuppressGoAhead), Verb(kDo, kSuppressGoAhead), Verb(kWill, kEcho), Verb(kDont, kEcho),
               Verb(kDo, kBinary), Verb(kWill, kBinary), Verb(kDo, kComPort)}),
         Join({Verb(kDo, kSuppressGoAhead), Verb(kWill, kSuppressGoAhead), Verb(kDont, kEcho)})},
        {"our own offers acknowledged", Join({Verb(kDo, kBinary), Verb(kWill, kBinary), Verb(kDo, kComPort)}), {}},
        {"echo refused", Verb(kWill, kEcho), Verb(kDont, kEcho)},
        {"an option we do not know", Verb(kDo, 24), Verb(kWont, 24)},
        {"the server offering the COM port option itself", Verb(kWill, kComPort), Verb(kDont, kComPort)},
        {"an offer made twice", Join({Verb(kWill, kSuppressGoAhead), Verb(kWill, kSuppressGoAhead)}),
         Verb(kDo, kSuppressGoAhead)},
        {"an option switched off again", Join({Verb(kWill, kSuppressGoAhead), Verb(kWont, kSuppressGoAhead)}),
         Join({Verb(kDo, kSuppressGoAhead), Verb(kDont, kSuppressGoAhead)})},
        {"an option off that was never on", Join({Verb(kWont, 24), Verb(kDont, 24)}), {}},
        {"binary taken back by the server", Join({Verb(kDo, kBinary), Verb(kDont, kBinary)}), Verb(kWont, kBinary)},
    };
    for (const auto& row : rows) {
        TelnetClient client = Offered();
        // Negotiation bytes must not leak into the line's data, so the payload stays empty
        // whatever the answer is.
        EXPECT_EQ(Decode(&client, row.server), Bytes{}) << row.what;
        EXPECT_EQ(client.TakeAnswers(), row.answers) << row.what;
        EXPECT_EQ(client.TakeAnswers(), Bytes{}) << row.what;  // taken
    }
}

TEST(TelnetCodec, TheComPortOptionIsAgreedOrRefusedByTheServer) {
    TelnetClient client;
    EXPECT_EQ(client.Offers(), Join({Verb(kWill, kBinary), Verb(kDo, kBinary), Verb(kWill, kComPort)}));
    EXPECT_FALSE(client.ComPortAgreed());
    EXPECT_FALSE(client.ComPortRefused());
    // The copy is taken after the offers, so acceptance and refusal both start from the same state
    // and neither outcome affects the other.
    TelnetClient agreeing = client;
    Decode(&agreeing, Verb(kDo, kComPort));
    EXPECT_TRUE(agreeing.ComPortAgreed());
    EXPECT_FALSE(agreeing.ComPortRefused());
    Decode(&client, Verb(kDont, kComPort));
    EXPECT_FALSE(client.ComPortAgreed());
    EXPECT_TRUE(client.ComPortRefused());
    EXPECT_EQ(client.TakeAnswers(), Bytes{});  // a refusal of our offer is not answered
}

// ---------------------------------------------------------------- subnegotiations

TEST(TelnetCodec, ASubnegotiationTooLongIsDroppedAndTheLineGoesOn) {
    TelnetClient client = Offered();
    // The ordinary text after IAC SE shows that the client still finds the end of a subnegotiation
    // it has stopped keeping.
    const Bytes longOne = Join({{kIac, kSb, kComPort, kServerReply}, Bytes(10000, 'x'), {kIac, kSe}, Text("ok")});
    EXPECT_EQ(Decode(&client, longOne), Text("ok"));
    EXPECT_EQ(client.DroppedSubnegotiations(), 1u);
    // Just at the bound it is kept: a line-state notification is taken.
    const Bytes atBound = Join({{kIac, kSb, kComPort, kServerReply + kNotifyLineState, kLineParity},
                                Bytes(kLongestSubnegotiation - 3, 0), {kIac, kSe}});
    // The bound counts what stands between IAC SB and IAC SE: option, command and line state are 3
    // bytes, and the zeros fill the rest up to kLongestSubnegotiation exactly.
    EXPECT_EQ(Decode(&client, atBound), Bytes{});
    // Still the one drop from the oversized subnegotiation above; the count is kept for the
    // client's life and is not reset by a good one.
    EXPECT_EQ(client.DroppedSubnegotiations(), 1u);
    EXPECT_EQ(client.TakeErrorFlags(), uint32_t{RX_PARITY_ERROR});
}

TEST(TelnetCodec, AnUnterminatedSubnegotiationHoldsNoLineBytesAndEndsWithTheNextCommand) {
    TelnetClient client = Offered();
    // A megabyte without IAC SE: nothing of it is the line's.
    const Bytes endless(1 << 20, 'x');
    // The client is left in the middle of the subnegotiation on purpose: the next Decode continues
    // from there.
    EXPECT_EQ(Decode(&client, Join({{kIac, kSb, kComPort}, endless})), Bytes{});
    // A command instead of SE ends it: the command counts, the line goes on.
    EXPECT_EQ(Decode(&client, Join({Verb(kWill, kSuppressGoAhead), Text("@1 0\r")})), Text("@1 0\r"));
    EXPECT_EQ(client.DroppedSubnegotiations(), 1u);
    EXPECT_EQ(client.TakeAnswers(), Verb(kDo, kSuppressGoAhead));
}

// ---------------------------------------------------------------- line state

TEST(TelnetCodec, TheServersLineStateIsThePortsErrorWord) {
    const struct {
        uint8_t lineState;
        uint32_t flags;
    } rows[] = {
        {0x00, 0},
        {kLineOverrun, RX_OVERRUN},
        {kLineParity, RX_PARITY_ERROR},
        {kLineFraming, RX_FRAME_ERROR},
        {kLineOverrun | kLineParity | kLineFraming, RX_OVERRUN | RX_PARITY_ERROR | RX_FRAME_ERROR},
        {kLineBreak, 0},  // a break is no line error, as on a local port
        {0x01 | 0x20 | 0x40 | 0x80, 0},  // data ready, shift registers empty, time-out
        {0xFF, RX_OVERRUN | RX_PARITY_ERROR | RX_FRAME_ERROR},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LineStateErrorFlags(row.lineState), row.flags) << int{row.lineState};
        TelnetClient client = Offered();
        Bytes value = {row.lineState};
        // Reply does not escape its value, so the 0xFF row has to send FF FF to mean one line
        // state of 0xFF.
        if (row.lineState == kIac) value.push_back(kIac);
        EXPECT_EQ(Decode(&client, Join({Reply(kNotifyLineState, value), Text("z")})), Text("z"));
        EXPECT_EQ(client.TakeErrorFlags(), row.flags) << int{row.lineState};
        EXPECT_EQ(client.TakeErrorFlags(), 0u);  // taken
    }
    // Modem state is kept as the raw byte and raises no error flag, even with several bits set.
    TelnetClient client = Offered();
    Decode(&client, Reply(kNotifyModemState, {0xB0}));
    EXPECT_EQ(client.ModemState(), 0xB0);
    EXPECT_EQ(client.TakeErrorFlags(), 0u);
}

// ---------------------------------------------------------------- the line's settings

Bytes Request(uint8_t command, Bytes value) {
    // The client's direction uses the bare command code, without the kServerReply offset that
    // Reply adds. The value must likewise arrive already escaped.
    return Join({{kIac, kSb, kComPort, command}, value, {kIac, kSe}});
}

TEST(TelnetCodec, TheLineIsSetAsALocalPortIs) {
    TelnetClient client = Offered();
    // The speed travels as four bytes, highest first: 19200 is 0x4B00, hence 00 00 4B 00. The
    // closing request with speed 0 sets nothing; it asks for the speed in force, and its place at
    // the end makes its answer a marker that the server has got through the rest.
    const Bytes wire = client.LineSettings(BuildDcb(19200, NOPARITY, ONESTOPBIT, 0));
    EXPECT_EQ(wire, Join({Request(kSetBaudRate, {0, 0, 0x4B, 0}), Request(kSetDataSize, {8}),
                          Request(kSetParity, {1}), Request(kSetStopSize, {1}), Request(kSetControl, {kNoFlowControl}),
                          Request(kSetControl, {kDtrOn}), Request(kSetControl, {kRtsOn}),
                          Request(kSetLineStateMask, {0x0E}), Request(kPurgeData, {kPurgeBoth}),
                          Request(kSetBaudRate, {0, 0, 0, 0})}));
    // The hardware handshake keeps RTS; other codes, and a speed with a 0xFF in it.
    TelnetClient handshake = Offered();
    // 0x1FF is 00 00 01 FF, and its last byte is doubled, so this four-byte value takes five bytes
    // on the wire.
    const Bytes other = handshake.LineSettings(BuildDcb(0x1FF, EVENPARITY, TWOSTOPBITS, 1));
    EXPECT_EQ(other, Join({Request(kSetBaudRate, {0, 0, 1, kIac, kIac}), Request(kSetDataSize, {8}),
                           Request(kSetParity, {3}), Request(kSetStopSize, {2}),
                           Request(kSetControl, {kHardwareFlowControl}), Request(kSetControl, {kDtrOn}),
                           Request(kSetLineStateMask, {0x0E}), Request(kPurgeData, {kPurgeBoth}),
                           Request(kSetBaudRate, {0, 0, 0, 0})}));
}

TEST(TelnetCodec, TheAnswersToTheSettingsTellWhatTheServerDidNotTake) {
    const Bytes purged = Reply(kPurgeData, {kPurgeBoth});
    const Bytes settings = Join({Reply(kSetBaudRate, {0, 0, 0x4B, 0}), Reply(kSetDataSize, {8}),
                                 Reply(kSetParity, {1}), Reply(kSetStopSize, {1}), Reply(kSetControl, {1})});
    // The same bytes as the first reply in settings, but when sent last they answer the closing
    // speed question.
    const Bytes speed = Reply(kSetBaudRate, {0, 0, 0x4B, 0});
    const Bytes lines = Join({Reply(kSetControl, {kDtrOn}), Reply(kSetControl, {kRtsOn})});
    // Two ways of settling appear here. In the first row the closing speed answer settles things
    // although DTR and RTS were never answered; in the third every setting is answered and the
    // closing answer is not waited for. A purge answer alone settles nothing.
    const struct {
        const char* what;
        Bytes server;
        bool settled;
        std::string unanswered;
    } rows[] = {
        // ser2net on a pty: the purge and the line state at once, the
        // settings later, DTR and RTS never.
        {"ser2net on a pty", Join({Reply(kNotifyLineState, {0}), purged, settings, speed}), true, "DTR on, RTS on"},
        {"every answer", Join({settings, lines, purged, speed}), true, ""},
        {"every answer, the last question still to come", Join({settings, lines, purged}), true, ""},
        {"the settings still to come", purged, false,
         "speed 19200, 8 data bits, parity, stop bits, no flow control, DTR on, RTS on"},
        {"nothing", {}, false,
         "speed 19200, 8 data bits, parity, stop bits, no flow control, DTR on, RTS on, purge"},
    };
    for (const auto& row : rows) {
        TelnetClient client = Offered();
        // The returned bytes are not needed, but the call must come before the replies: it records
        // what was asked, which Unanswered then lists.
        client.LineSettings(BuildDcb(19200, NOPARITY, ONESTOPBIT, 0));
        EXPECT_EQ(Decode(&client, row.server), Bytes{}) << row.what;
        EXPECT_EQ(client.SettingsSettled(), row.settled) << row.what;
        // Names come in the order the requests were sent. The line-state mask and the closing
        // speed question are not listed even when nothing was answered.
        EXPECT_EQ(client.Unanswered(), row.unanswered) << row.what;
    }
    // This purge names the receive side only, whereas the one among the line settings names both
    // directions.
    EXPECT_EQ(TelnetClient::PurgeReceived(), Request(kPurgeData, {kPurgeReceive}));
}

}  // namespace
