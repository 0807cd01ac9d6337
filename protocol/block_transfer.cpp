/*
 * Moves a raw payload between a file and the unit once the unit has answered the command line with
 * the go-ahead. RunBlockExchange sends the line, reads the reply and hands over to SendPayload or
 * ReceivePayload, which turn what happened on the link or in the file into an Ending. Both ends
 * must be ready before it runs: ReadSendFile fills a Set's payload, and Open or Continue prepares
 * a Req's ReceiveFile. The number parsers at the end stand apart and share one digit reader.
 */
#include "protocol/block_transfer.h"

#include <cctype>

#include "link/serial_link.h"
#include "platform/debug_output.h"
#include "platform/files.h"

namespace protocol {

std::string GoAheadReply(char id) { return std::string("@") + id + " 0"; }

bool IsGoAhead(std::string_view reply, char id) {
    const std::string expected = GoAheadReply(id);
    if (reply.size() != expected.size()) return false;
    for (size_t i = 0; i < reply.size(); ++i) {
        // Bytes from the line can be 0x80 or more; as a negative char they would be undefined
        // input to std::tolower.
        const auto a = static_cast<unsigned char>(reply[i]);
        const auto b = static_cast<unsigned char>(expected[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

bool ReadExactly(int fd, uint8_t* data, size_t length) { return platform::ReadFully(fd, data, length) == length; }

// After TooShort the payload still has `length` bytes, zeros where nothing was read, so only the
// result tells whether it may be sent.
SendFileResult ReadSendFile(const std::string& path, size_t length, std::vector<uint8_t>* payload) {
    const int fd = platform::OpenFileForReading(path);
    if (fd < 0) return SendFileResult::CannotOpen;
    payload->assign(length, 0);
    const bool read = ReadExactly(fd, payload->data(), length);
    platform::CloseFile(fd);
    return read ? SendFileResult::Ok : SendFileResult::TooShort;
}

ReceiveFile::~ReceiveFile() { Close(); }

bool ReceiveFile::Open(const std::string& path) {
    // Closing comes before the reset, because closing the previous file can itself set
    // m_writeFailed.
    Close();
    m_writeFailed = false;
    m_size = 0;
    m_fd = platform::CreateFileForWriting(path);
    return m_fd >= 0;
}

bool ReceiveFile::Continue(const std::string& path, uint64_t size) {
    Close();
    m_writeFailed = false;
    m_size = size;
    m_fd = platform::OpenFileForUpdate(path);
    // Whatever lies behind the first `size` bytes, such as part of a payload, is cut off.
    if (m_fd >= 0 && platform::TruncateFile(m_fd, size) == 0) return true;
    Close();
    return false;
}

bool ReceiveFile::Append(const uint8_t* data, size_t length) {
    // Without an open file nothing counts as written, so an append of one byte or more fails.
    const size_t done = m_fd >= 0 ? platform::WriteFully(m_fd, data, length) : 0;
    if (done == length) {
        m_size += length;
        return true;
    }
    m_writeFailed = true;
    platform::DebugOutput("Receive file: " + std::to_string(done) + " of " + std::to_string(length) +
                          " bytes written");
    // m_size has not moved: with 4096 bytes held and 100 of 256 written, the cut is at 4096.
    if (m_fd >= 0 && platform::TruncateFile(m_fd, m_size) != 0) {
        platform::DebugOutput("Receive file: cannot cut it back to " + std::to_string(m_size) + " bytes");
    }
    return false;
}

// A second call does nothing. To learn of a late write error, call this before WriteFailed; the
// destructor's finding is lost.
void ReceiveFile::Close() {
    if (m_fd < 0) return;
    if (platform::CloseFile(m_fd) != 0) m_writeFailed = true;  // delayed write errors (NFS, full disk) show here
    m_fd = -1;
}

namespace {

void SendBytes(SerialLink& link, const std::string& bytes) {
    link.SendData(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

Ending SendPayload(SerialLink& link, LogSink& host, const BlockExchange& exchange) {
    // The log only shows the reply; the ending looks further: a payload that
    // did not all go out was not delivered, whatever reply follows, and one
    // the unit answered with anything but the go-ahead was not taken.
    const bool sent = link.SendData(exchange.payload->data(), static_cast<uint32_t>(exchange.payload->size())) == 1;
    // Read even after a failed send, so that the log still gets its line.
    std::string reply;
    const bool replied = ReadReplyAndLog(link, host, &reply, exchange.payloadLimitMs);
    if (!sent || !replied) return Ending::LineFailure;
    return IsGoAhead(reply, exchange.id) ? Ending::Complete : Ending::Refused;
}

Ending ReceivePayload(SerialLink& link, LogSink& host, const BlockExchange& exchange) {
    std::vector<uint8_t> buffer(exchange.receiveLength);
    if (link.ReadBytes(buffer.data(), exchange.receiveLength, exchange.payloadLimitMs) != 0) {
        host.AppendLog(kReceiveError);  // what came in part is not written
        return Ending::LineFailure;
    }
    // Logged before the write, so the log can say received although the ending is FileError.
    host.AppendLog(exchange.receivedText);
    return exchange.receiveFile->Append(buffer.data(), buffer.size()) ? Ending::Complete : Ending::FileError;
}

}  // namespace

Ending RunBlockExchange(SerialLink& link, LogSink& host, const BlockExchange& exchange) {
    SendBytes(link, exchange.line);
    std::string reply;
    if (!ReadReplyAndLog(link, host, &reply)) return Ending::LineFailure;
    // Here any reply completes the exchange, not just the go-ahead.
    if (exchange.receiveFile == nullptr && exchange.payload == nullptr) return Ending::Complete;  // a Set without payload
    if (!IsGoAhead(reply, exchange.id)) return Ending::Refused;
    if (exchange.receiveFile != nullptr) return ReceivePayload(link, host, exchange);
    return SendPayload(link, host, exchange);
}

namespace {

int DigitValue(char c, unsigned base) {
    const auto u = static_cast<unsigned char>(c);
    // Stays -1 for a character that is no digit in `base`; 'f' in base 16 gives 102 - 97 + 10 =
    // 15.
    int value = -1;
    if (std::isdigit(u)) value = c - '0';
    else if (base == 16 && std::isxdigit(u)) value = std::tolower(u) - 'a' + 10;
    return value;
}

// The digits the reading starts at: behind leading blanks and, in
// hexadecimal, a "0x" that a digit follows.
std::string_view DigitsPart(std::string_view text, unsigned base) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    // "0x1F" leaves "1F", but "0xG" keeps its "0x" and reads as the single digit 0.
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        DigitValue(text[2], 16) >= 0) {
        text.remove_prefix(2);
    }
    return text;
}

struct Reading {
    uint32_t value = 0;
    size_t digits = 0;  // characters taken
    // Tells a number that was capped from a genuine FFFFFFFF.
    bool overflow = false;
};

Reading ReadUnsigned(std::string_view digits, unsigned base) {
    Reading r;
    uint64_t value = 0;
    for (char c : digits) {
        const int digit = DigitValue(c, base);
        if (digit < 0) break;
        value = value * base + static_cast<unsigned>(digit);
        ++r.digits;
        // Checked after each digit, so the 64-bit value is at most 0xFFFFFFFF before the next
        // multiplication and cannot wrap. Hexadecimal "100000000" overflows at its ninth digit.
        if (value > UINT32_MAX) {
            r.overflow = true;
            r.value = UINT32_MAX;
            return r;
        }
    }
    r.value = static_cast<uint32_t>(value);
    return r;
}

}  // namespace

uint32_t ParseHex32(std::string_view text) { return ReadUnsigned(DigitsPart(text, 16), 16).value; }
uint32_t ParseDecimal32(std::string_view text) { return ReadUnsigned(DigitsPart(text, 10), 10).value; }

bool ReadsWholly(std::string_view text, unsigned base) {
    const std::string_view digits = DigitsPart(text, base);
    const Reading r = ReadUnsigned(digits, base);
    // "12G4" takes 2 of 4 characters and fails; so does "10 " with its trailing blank.
    return !r.overflow && r.digits > 0 && r.digits == digits.size();
}

}  // namespace protocol
