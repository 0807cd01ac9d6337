#pragma once
// The client's side of Telnet (RFC 854/855) with the COM Port Control
// Option (RFC 2217), as an rfc2217:// port speaks it to a serial device
// server: no I/O here, only bytes in and bytes out.
//
// On the way out every 0xFF of the line's bytes is doubled (IAC IAC). On
// the way in the reader takes the server's bytes as they come, split
// anywhere: IAC IAC is one 0xFF of the line; WILL/WONT/DO/DONT are answered
// by a small policy (binary both ways, suppress-go-ahead, the COM port
// option on our side; anything else refused); a subnegotiation is collected
// up to a bound, so that a long or unterminated one never grows without
// limit; the server's COM port replies answer the client's requests, and
// its line-state notifications become the error word of serial_port.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/dcb.h"

namespace telnet {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

constexpr uint8_t kBinary = 0;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSuppressGoAhead = 3;
constexpr uint8_t kComPort = 44;

// COM port option commands, as the client sends them; the server answers
// with the same number plus 100.
enum ComPortCommand : uint8_t {
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kNotifyLineState = 6,
    kNotifyModemState = 7,
    kSetLineStateMask = 10,
    kPurgeData = 12,
};
constexpr uint8_t kServerReply = 100;

// SET-CONTROL values and PURGE-DATA's.
constexpr uint8_t kNoFlowControl = 1;
constexpr uint8_t kHardwareFlowControl = 3;
constexpr uint8_t kDtrOn = 8;
constexpr uint8_t kRtsOn = 11;
constexpr uint8_t kPurgeReceive = 1;
constexpr uint8_t kPurgeBoth = 3;

// NOTIFY-LINESTATE bits.
constexpr uint8_t kLineOverrun = 0x02;
constexpr uint8_t kLineParity = 0x04;
constexpr uint8_t kLineFraming = 0x08;
constexpr uint8_t kLineBreak = 0x10;

// The longest subnegotiation kept; the rest of a longer one is dropped.
constexpr size_t kLongestSubnegotiation = 64;

}  // namespace telnet

// The line's bytes as they go on the wire: each 0xFF doubled.
void AppendEscaped(const uint8_t* payload, size_t length, std::vector<uint8_t>* wire);

// How much of `payload` the first `wireSent` bytes of its escaped form
// carry: whole line bytes, and whether the last of them is a 0xFF of which
// only the first half has gone (its second IAC still to send).
struct EscapedPart {
    size_t payload = 0;
    bool halfSent = false;
};
EscapedPart PayloadSent(const uint8_t* payload, size_t length, size_t wireSent);

// The error word's flags (serial_port.h) for a NOTIFY-LINESTATE value:
// overrun, parity and framing errors. A break is no line error of the
// port's, as on a local port.
uint32_t LineStateErrorFlags(uint8_t lineState);

// One connection's Telnet state: what the server has said, what to answer
// and which of the client's COM port requests are still unanswered.
class TelnetClient {
public:
    // What the client offers at once: binary both ways and the COM port option.
    std::vector<uint8_t> Offers();

    // Takes the server's `bytes`: the line's bytes are appended to
    // `payload`; answers to send collect for TakeAnswers.
    void Receive(const uint8_t* bytes, size_t length, std::vector<uint8_t>* payload);
    // The answers to the server's negotiation so far, taken.
    std::vector<uint8_t> TakeAnswers();
    // The error word's flags of the line-state notifications so far, taken.
    uint32_t TakeErrorFlags();
    // The last NOTIFY-MODEMSTATE value (0 before any).
    uint8_t ModemState() const { return m_modemState; }

    // The server has agreed to the COM port option, or refused it.
    bool ComPortAgreed() const { return m_local[telnet::kComPort] == OptionState::Yes; }
    bool ComPortRefused() const { return m_local[telnet::kComPort] == OptionState::No && m_comPortAsked; }

    // The requests that set the line as `dcb` says: speed, data bits,
    // parity, stop bits, flow control, DTR and RTS on (RTS left to the
    // handshake when it is on), the line-state notifications wanted, a
    // purge of both of the server's buffers, and last a question whose
    // answer tells that the server has dealt with all the others.
    std::vector<uint8_t> LineSettings(const Dcb& dcb);
    // A purge of what the server has received from the line and not yet sent.
    static std::vector<uint8_t> PurgeReceived();
    // True once every request is answered, or the question that came last is.
    bool SettingsSettled() const;
    // The requests not answered, in words ("DTR on, RTS on"); "" when none.
    std::string Unanswered() const;

    // Subnegotiations too long to keep, dropped so far (for tests).
    uint32_t DroppedSubnegotiations() const { return m_dropped; }

private:
    enum class State : uint8_t { Data, Iac, Verb, Sub, SubIac };
    enum class OptionState : uint8_t { No, WantYes, Yes };
    struct Request {
        uint8_t command;
        uint8_t value;
        std::string words;
        bool answered;
    };

    void TakeByte(uint8_t byte, std::vector<uint8_t>* payload);
    // The byte after an IAC, outside and inside a subnegotiation.
    void TakeCommand(uint8_t byte, std::vector<uint8_t>* payload);
    void TakeSubnegotiationCommand(uint8_t byte, std::vector<uint8_t>* payload);
    void KeepInSubnegotiation(uint8_t byte);
    void TakeVerb(uint8_t verb, uint8_t option);
    void Negotiate(OptionState* state, bool accepted, bool enable, uint8_t yes, uint8_t no, uint8_t option);
    void TakeSubnegotiation();
    void TakeComPortReply(uint8_t command, const uint8_t* value, size_t length);
    void Send(uint8_t verb, uint8_t option);
    // Appends the request to `wire`; all but the line-state mask await an answer.
    void Ask(std::vector<uint8_t>* wire, uint8_t command, const std::vector<uint8_t>& value, const std::string& words);

    State m_state = State::Data;
    uint8_t m_verb = 0;
    std::vector<uint8_t> m_sub;
    bool m_subTooLong = false;
    uint32_t m_dropped = 0;
    OptionState m_local[256] = {};   // what we do
    OptionState m_remote[256] = {};  // what the server does
    bool m_comPortAsked = false;
    std::vector<uint8_t> m_answers;
    uint32_t m_errorFlags = 0;
    uint8_t m_modemState = 0;
    std::vector<Request> m_requests;
};
