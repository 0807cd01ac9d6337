// The Telnet / RFC 2217 reader of an rfc2217:// port on whatever a server
// sends: option negotiation, subnegotiations of any length, doubled and
// lone 0xFF bytes. The first byte of the input sets the size of the pieces
// the rest comes in. Whatever the pieces, the reader gives the same line
// bytes, answers and state as for the whole; it answers only with whole
// WILL/WONT/DO/DONT commands and gives no more line bytes than it was given;
// and the line's own bytes, doubled on the way out, come back as they went.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzzers/fuzz_clock.h"
#include "link/dcb.h"
#include "link/telnet_codec.h"

namespace {

struct Read {
    std::vector<uint8_t> payload;
    std::vector<uint8_t> answers;
    uint32_t flags = 0;
    bool settled = false;
    std::string unanswered;
    bool agreed = false;
    bool refused = false;
};

// A client that has made its offers and asked for the line's settings, as
// an open port's has, reading `bytes` in pieces of `piece`.
Read ReadInPieces(const uint8_t* bytes, size_t size, size_t piece) {
    TelnetClient client;
    client.Offers();
    client.LineSettings(BuildDcb(19200, NOPARITY, ONESTOPBIT, 0));
    Read read;
    for (size_t at = 0; at < size; at += piece) client.Receive(bytes + at, std::min(piece, size - at), &read.payload);
    read.answers = client.TakeAnswers();
    read.flags = client.TakeErrorFlags();
    read.settled = client.SettingsSettled();
    read.unanswered = client.Unanswered();
    read.agreed = client.ComPortAgreed();
    read.refused = client.ComPortRefused();
    return read;
}

bool WholeCommands(const std::vector<uint8_t>& answers) {
    if (answers.size() % 3 != 0) return false;
    for (size_t i = 0; i < answers.size(); i += 3) {
        if (answers[i] != telnet::kIac || answers[i + 1] < telnet::kWill) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + bytes[0] % 16;
    const uint8_t* server = bytes + 1;
    const size_t length = size - 1;

    const Read whole = ReadInPieces(server, length, length == 0 ? 1 : length);
    const Read pieces = ReadInPieces(server, length, piece);
    FUZZ_CHECK(pieces.payload == whole.payload, "the line's bytes depend on where the server's bytes were cut");
    FUZZ_CHECK(pieces.answers == whole.answers, "the answers depend on where the server's bytes were cut");
    FUZZ_CHECK(pieces.flags == whole.flags && pieces.settled == whole.settled &&
                   pieces.unanswered == whole.unanswered && pieces.agreed == whole.agreed &&
                   pieces.refused == whole.refused,
               "the reader's state depends on where the server's bytes were cut");
    FUZZ_CHECK(whole.payload.size() <= length, "more line bytes than the server sent");
    FUZZ_CHECK(WholeCommands(whole.answers), "an answer that is not a whole WILL/WONT/DO/DONT");
    FUZZ_CHECK(!(whole.agreed && whole.refused), "the COM port option both agreed and refused");

    // The server's bytes taken as the line's own: doubled, they come back whole.
    std::vector<uint8_t> wire;
    AppendEscaped(server, length, &wire);
    const Read echoed = ReadInPieces(wire.data(), wire.size(), piece);
    FUZZ_CHECK(echoed.payload == std::vector<uint8_t>(server, server + length),
               "the line's bytes doubled do not come back as they went");
    FUZZ_CHECK(echoed.answers.empty() && echoed.flags == 0, "the line's own bytes were taken as negotiation");
    return 0;
}
