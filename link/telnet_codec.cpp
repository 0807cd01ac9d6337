#include "link/telnet_codec.h"

#include <algorithm>
#include <utility>

#include "link/serial_port.h"

using namespace telnet;

void AppendEscaped(const uint8_t* payload, size_t length, std::vector<uint8_t>* wire) {
    wire->reserve(wire->size() + length + static_cast<size_t>(std::count(payload, payload + length, kIac)));
    for (size_t i = 0; i < length; ++i) {
        wire->push_back(payload[i]);
        if (payload[i] == kIac) wire->push_back(kIac);
    }
}

EscapedPart PayloadSent(const uint8_t* payload, size_t length, size_t wireSent) {
    EscapedPart part;
    size_t wire = 0;
    while (part.payload < length && wire < wireSent) {
        wire += payload[part.payload] == kIac ? 2 : 1;
        ++part.payload;
    }
    part.halfSent = wire > wireSent;
    return part;
}

uint32_t LineStateErrorFlags(uint8_t lineState) {
    uint32_t flags = 0;
    if (lineState & kLineOverrun) flags |= RX_OVERRUN;
    if (lineState & kLineParity) flags |= RX_PARITY_ERROR;
    if (lineState & kLineFraming) flags |= RX_FRAME_ERROR;
    return flags;
}

// ---------------------------------------------------------------- negotiation

std::vector<uint8_t> TelnetClient::Offers() {
    // Binary both ways: a CR of the line goes as it is, with no NUL after it.
    m_local[kBinary] = OptionState::WantYes;
    m_remote[kBinary] = OptionState::WantYes;
    m_local[kComPort] = OptionState::WantYes;
    m_comPortAsked = true;
    return {kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kComPort};
}

void TelnetClient::Receive(const uint8_t* bytes, size_t length, std::vector<uint8_t>* payload) {
    for (size_t i = 0; i < length; ++i) TakeByte(bytes[i], payload);
}

std::vector<uint8_t> TelnetClient::TakeAnswers() { return std::exchange(m_answers, {}); }

uint32_t TelnetClient::TakeErrorFlags() { return std::exchange(m_errorFlags, 0u); }

void TelnetClient::TakeByte(uint8_t byte, std::vector<uint8_t>* payload) {
    switch (m_state) {
    case State::Data:
        if (byte == kIac) {
            m_state = State::Iac;
        } else {
            payload->push_back(byte);
        }
        return;
    case State::Iac:
        TakeCommand(byte, payload);
        return;
    case State::Verb:
        m_state = State::Data;
        TakeVerb(m_verb, byte);
        return;
    case State::Sub:
        if (byte == kIac) {
            m_state = State::SubIac;
        } else {
            KeepInSubnegotiation(byte);
        }
        return;
    case State::SubIac:
        TakeSubnegotiationCommand(byte, payload);
        return;
    }
}

void TelnetClient::TakeCommand(uint8_t byte, std::vector<uint8_t>* payload) {
    m_state = State::Data;
    if (byte == kIac) {
        payload->push_back(kIac);
    } else if (byte >= kWill) {
        m_verb = byte;
        m_state = State::Verb;
    } else if (byte == kSb) {
        m_sub.clear();
        m_subTooLong = false;
        m_state = State::Sub;
    }
    // Any other command (NOP, go-ahead, data mark...) means nothing here.
}

void TelnetClient::TakeSubnegotiationCommand(uint8_t byte, std::vector<uint8_t>* payload) {
    if (byte == kIac) {
        m_state = State::Sub;
        KeepInSubnegotiation(kIac);
        return;
    }
    if (byte == kSe) {
        m_state = State::Data;
        TakeSubnegotiation();
        return;
    }
    // IAC and a command inside a subnegotiation: the server ended it
    // without IAC SE. What it collected is dropped; the command counts.
    ++m_dropped;
    m_state = State::Iac;
    TakeByte(byte, payload);
}

void TelnetClient::KeepInSubnegotiation(uint8_t byte) {
    if (m_sub.size() < kLongestSubnegotiation) {
        m_sub.push_back(byte);
    } else {
        m_subTooLong = true;
    }
}

void TelnetClient::TakeVerb(uint8_t verb, uint8_t option) {
    const bool ours = verb == kDo || verb == kDont;
    // We do binary, suppress-go-ahead and the COM port option; the server
    // may do binary and suppress-go-ahead (never echo: the line's bytes
    // would come back).
    const bool accepted = option == kBinary || option == kSuppressGoAhead || (ours && option == kComPort);
    const bool enable = verb == kWill || verb == kDo;
    if (ours) {
        Negotiate(&m_local[option], accepted, enable, kWill, kWont, option);
    } else {
        Negotiate(&m_remote[option], accepted, enable, kDo, kDont, option);
    }
}

// RFC 1143 without its queue: an answer only where the state changes, so
// that two sides never loop on an option.
void TelnetClient::Negotiate(OptionState* state, bool accepted, bool enable, uint8_t yes, uint8_t no, uint8_t option) {
    if (enable) {
        if (*state == OptionState::Yes) return;
        if (*state == OptionState::WantYes) {
            *state = OptionState::Yes;  // the answer to our own offer
            return;
        }
        if (accepted) *state = OptionState::Yes;
        Send(accepted ? yes : no, option);
        return;
    }
    if (*state == OptionState::No) return;
    const bool wasOn = *state == OptionState::Yes;
    *state = OptionState::No;
    if (wasOn) Send(no, option);
}

void TelnetClient::Send(uint8_t verb, uint8_t option) {
    m_answers.insert(m_answers.end(), {kIac, verb, option});
}

void TelnetClient::TakeSubnegotiation() {
    if (m_subTooLong) {
        ++m_dropped;
        return;
    }
    if (m_sub.size() < 2 || m_sub[0] != kComPort || m_sub[1] < kServerReply) return;
    TakeComPortReply(static_cast<uint8_t>(m_sub[1] - kServerReply), m_sub.data() + 2, m_sub.size() - 2);
}

void TelnetClient::TakeComPortReply(uint8_t command, const uint8_t* value, size_t length) {
    if (command == kNotifyLineState) {
        if (length >= 1) m_errorFlags |= LineStateErrorFlags(value[0]);
        return;
    }
    if (command == kNotifyModemState) {
        if (length >= 1) m_modemState = value[0];
        return;
    }
    // The answer to the first open request of its kind, the one of the
    // same value first (SET-CONTROL serves flow control, DTR and RTS).
    const auto open = [&](bool sameValue) {
        return std::find_if(m_requests.begin(), m_requests.end(), [&](const Request& r) {
            return !r.answered && r.command == command && (!sameValue || (length >= 1 && r.value == value[0]));
        });
    };
    auto request = open(true);
    if (request == m_requests.end()) request = open(false);
    if (request != m_requests.end()) request->answered = true;
}

// ---------------------------------------------------------------- requests

void TelnetClient::Ask(std::vector<uint8_t>* wire, uint8_t command, const std::vector<uint8_t>& value,
                       const std::string& words) {
    wire->insert(wire->end(), {kIac, kSb, kComPort, command});
    AppendEscaped(value.data(), value.size(), wire);
    wire->insert(wire->end(), {kIac, kSe});
    if (command != kSetLineStateMask) m_requests.push_back({command, value.empty() ? uint8_t{0} : value[0], words, false});
}

namespace {

// RFC 2217's codes: parity none 1, odd 2, even 3, mark 4, space 5; stop
// bits one 1, two 2, one and a half 3.
uint8_t ParityCode(uint8_t parity) { return parity <= SPACEPARITY ? static_cast<uint8_t>(parity + 1) : 1; }

uint8_t StopSizeCode(uint8_t stopBits) {
    if (stopBits == TWOSTOPBITS) return 2;
    return stopBits == ONE5STOPBITS ? 3 : 1;
}

}  // namespace

std::vector<uint8_t> TelnetClient::LineSettings(const Dcb& dcb) {
    m_requests.clear();
    std::vector<uint8_t> wire;
    const uint32_t rate = dcb.BaudRate;
    Ask(&wire, kSetBaudRate,
        {static_cast<uint8_t>(rate >> 24), static_cast<uint8_t>(rate >> 16), static_cast<uint8_t>(rate >> 8),
         static_cast<uint8_t>(rate)},
        "speed " + std::to_string(rate));
    Ask(&wire, kSetDataSize, {dcb.ByteSize}, std::to_string(dcb.ByteSize) + " data bits");
    Ask(&wire, kSetParity, {ParityCode(dcb.Parity)}, "parity");
    Ask(&wire, kSetStopSize, {StopSizeCode(dcb.StopBits)}, "stop bits");
    const bool handshake = dcb.fOutxCtsFlow != 0;
    Ask(&wire, kSetControl, {handshake ? kHardwareFlowControl : kNoFlowControl},
        handshake ? "hardware flow control" : "no flow control");
    if (dcb.fDtrControl != 0) Ask(&wire, kSetControl, {kDtrOn}, "DTR on");
    if (dcb.fRtsControl == RTS_CONTROL_ENABLE) Ask(&wire, kSetControl, {kRtsOn}, "RTS on");
    // Servers answer the mask in different ways (ser2net with a line
    // state): it is asked for, not awaited.
    Ask(&wire, kSetLineStateMask, {static_cast<uint8_t>(kLineOverrun | kLineParity | kLineFraming)}, "");
    Ask(&wire, kPurgeData, {kPurgeBoth}, "purge");
    // Last, a question about the speed: servers answer in order (ser2net
    // answers the purge at once, the settings once the device has them),
    // so its answer tells that any answer still missing will not come.
    Ask(&wire, kSetBaudRate, {0, 0, 0, 0}, {});
    m_requests.back().words.clear();
    return wire;
}

std::vector<uint8_t> TelnetClient::PurgeReceived() {
    return {kIac, kSb, kComPort, kPurgeData, kPurgeReceive, kIac, kSe};
}

bool TelnetClient::SettingsSettled() const {
    if (m_requests.empty()) return true;
    return m_requests.back().answered || std::all_of(m_requests.begin(), m_requests.end(), [](const Request& r) {
               return r.answered || r.words.empty();
           });
}

std::string TelnetClient::Unanswered() const {
    std::string words;
    for (const Request& r : m_requests) {
        if (r.answered || r.words.empty()) continue;
        if (!words.empty()) words += ", ";
        words += r.words;
    }
    return words;
}
