#pragma once
// The block transfers: after the go-ahead reply to its command line, a raw
// payload follows on the line, from a file to the unit (Set) or from the
// unit into a file (Req).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/command_cycle.h"
#include "protocol/outcome.h"

namespace protocol {

inline constexpr uint32_t kPayloadLimitMs = 60000;
inline constexpr std::string_view kEdidReceived = "EDID Received";
inline constexpr std::string_view kDataReceived = "Data Received";
inline constexpr std::string_view kResponseError = "Response error.";
inline constexpr std::string_view kDataSendError = "Data send error.";

// "@", the ID, a space and "0".
std::string GoAheadReply(char id);
// The whole reply line equals the go-ahead reply, letters in any case.
bool IsGoAhead(std::string_view reply, char id);

// Reads exactly `length` bytes from `fd`; false when fewer came.
bool ReadExactly(int fd, uint8_t* data, size_t length);

// The first `length` bytes of the file at `path`.
enum class SendFileResult { Ok, CannotOpen, TooShort };
SendFileResult ReadSendFile(const std::string& path, size_t length, std::vector<uint8_t>* payload);

// A receive file: created (or emptied) when a Req starts, before anything is
// sent; it takes exactly the payload bytes and is closed on every way out.
class ReceiveFile {
public:
    ReceiveFile() = default;
    ~ReceiveFile();
    ReceiveFile(const ReceiveFile&) = delete;
    ReceiveFile& operator=(const ReceiveFile&) = delete;

    bool Open(const std::string& path);
    // Goes on with a file that holds `size` bytes of whole payloads already:
    // the next payload follows them.
    bool Continue(const std::string& path, uint64_t size);
    // False when the file did not take all the bytes (the failure is kept);
    // the file is then cut back to what the appends before it left, so
    // that it never ends in part of a payload.
    bool Append(const uint8_t* data, size_t length);
    bool WriteFailed() const { return m_writeFailed; }
    // The bytes of the payloads appended whole.
    uint64_t Size() const { return m_size; }
    void Close();

private:
    int m_fd = -1;
    bool m_writeFailed = false;
    uint64_t m_size = 0;
};

// One block transfer after the files are prepared: the command line, its
// reply (logged), the go-ahead test, then the payload phase.
struct BlockExchange {
    std::string line;
    char id = '\0';                                // the ID the line carries
    const std::vector<uint8_t>* payload = nullptr;  // Set: sent after the go-ahead
    uint32_t receiveLength = 0;                     // Req: bytes that follow the go-ahead
    ReceiveFile* receiveFile = nullptr;             // Req: where they go
    std::string_view receivedText;                  // Req: logged when they are in
    uint32_t payloadLimitMs = kPayloadLimitMs;
};
// Runs `exchange`; a Set without payload ends after the first reply.
// Returns how it ended: a reply other than the go-ahead (to the line, or
// after a Set's payload, which the log shows as it came) is a refusal, a
// wait that ran out or a payload that could not be sent a line failure, a
// receive file that did not take the payload a file error.
Ending RunBlockExchange(SerialLink& link, LogSink& host, const BlockExchange& exchange);

// Unsigned numbers as the flash and register pages read them from an edit:
// leading blanks skipped, reading stops at the first character that is not
// a digit, no digits give 0, and a number too large for 32 bits stays at
// 0xFFFFFFFF. The hexadecimal form accepts a leading "0x".
uint32_t ParseHex32(std::string_view text);
uint32_t ParseDecimal32(std::string_view text);
// True when the reading above takes the whole text for its number: digits
// to the end (behind the blanks and "0x" it skips) and within 32 bits. A
// text it cuts short, an empty one or an overflow is read as something else.
bool ReadsWholly(std::string_view text, unsigned base);

}  // namespace protocol
