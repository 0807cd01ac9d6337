#pragma once
// The flash transfer, with no window in it: an image written into the
// unit's flash (Set), or flash contents read back into a file (Req), in
// numbered pieces of 262144 bytes. Each piece is one block cycle: its own
// command line (the flash code, address, size), the go-ahead, the payload, and in
// Set the go-ahead again after the payload. The flash page and the
// console's jobs both run it on the link they are given and log through a
// sink of their own, so the lines, the bytes and the files are the same
// whoever runs it.
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/block_transfer.h"
#include "protocol/outcome.h"

class SerialLink;

namespace protocol {

inline constexpr uint32_t kFlashImageLimit = 4194304;
inline constexpr uint32_t kFlashPieceSize = 262144;
inline constexpr uint32_t kFlashPieceLimitMs = 512000;
inline constexpr uint32_t kLengthPrefixSize = 4;

// True when the image read from `path` carries the 4-byte length prefix: the
// name ends in ".rbf", in lower case.
bool HasLengthPrefix(std::string_view path);
// The image's length for a file of `fileLength` bytes at `path`.
uint64_t ImageLength(std::string_view path, uint64_t fileLength);
// The code and arguments of a piece's line: the flash code, the address in
// at least six hexadecimal digits, the size in decimal.
std::string FlashPieceArguments(uint32_t address, uint32_t size);
// Pieces of an image of `total` bytes.
uint32_t FlashPieceCount(uint32_t total);

// The image of `path` as it goes out, read into `buffer` (room for
// kFlashImageLimit bytes): behind its 4-byte big-endian length for an
// ".rbf" name; *total is its length.
enum class ImageStatus { Ok, CannotOpen, TooLarge, CannotRead, Empty };
ImageStatus LoadFlashImage(const std::string& path, uint8_t* buffer, uint32_t* total);
// The error box's text for an image that cannot go out.
std::string ImageStatusText(ImageStatus status);

// What the transfer tells whoever runs it between its steps.
class FlashSteps {
public:
    virtual void StartPiece(uint32_t /*piece*/) {}
    // Between these two calls the bytes the link moves are the payload.
    virtual void BeginPayload() {}
    virtual void EndPayload() {}
    // After the line has gone out, after its reply, after each piece: the
    // window processes its messages here (never during a wait).
    virtual void BetweenSteps() {}
    // True once whoever runs the transfer wants it to end (Ctrl+C): no
    // piece is started or tried again after that.
    virtual bool Stopping() { return false; }
    // Piece `piece` failed, the line is back in step, and the piece goes
    // again: the transfer's `retry`th retry.
    virtual void Retrying(uint32_t /*piece*/, uint32_t /*retry*/) {}
    // The line is gone. A port whose connection can be made again (one over
    // the network) says so, and Reconnect makes it once: true with the new
    // connection there, else false with the reason in one line. Without it
    // a line that is gone stays gone, and the transfer ends there.
    virtual bool CanReconnect() { return false; }
    virtual bool Reconnect(std::string* /*problem*/) { return false; }

protected:
    ~FlashSteps() = default;
};

// Where the pieces of a read go, in order: each one whole, once it has come
// whole. False when it could not be taken (the transfer ends with a file
// error).
class PieceSink {
public:
    virtual bool TakePiece(uint32_t piece, const uint8_t* data, uint32_t size) = 0;

protected:
    ~PieceSink() = default;
};

// The pieces appended to a receive file.
class FilePieces final : public PieceSink {
public:
    explicit FilePieces(ReceiveFile& file) : m_file(file) {}
    bool TakePiece(uint32_t, const uint8_t* data, uint32_t size) override { return m_file.Append(data, size); }

private:
    ReceiveFile& m_file;
};

struct FlashRequest {
    char id = '1';
    bool set = true;
    uint32_t address = 0;  // of piece 1; the others follow, in 32 bits
    uint32_t total = 0;    // bytes of the image (Set) or to read (Req)
    const uint8_t* image = nullptr;  // Set: the image as it goes out
    uint8_t* buffer = nullptr;       // Req: room for one piece
    PieceSink* sink = nullptr;       // Req: where the pieces go, in order
    // The pieces to move, 1-based: from firstPiece to lastPiece (0: to the
    // last). Each keeps its own address and bytes; the numbering and the
    // count in "Transfer [K/N]" are those of the whole image.
    uint32_t firstPiece = 1;
    uint32_t lastPiece = 0;
    // How often a piece that fails may be tried again, after the line has
    // been brought back in step with the unit (Resync). 0: the first
    // failure ends the transfer, as on the flash page.
    uint32_t retries = 0;
    // A payload read from the unit that brings no byte for more than this
    // ends its piece as a line failure (and so goes to a retry), instead of
    // waiting out the piece's whole limit. 0: the piece's limit only, as on
    // the flash page.
    uint32_t stallLimitMs = 0;
};

// A retry whose line is gone connects again where the port can (a port
// over the network): the first try after kReconnectFirstWaitMs, each wait
// twice the one before (at most kReconnectLongestWaitMs), as long as the
// next try still starts within kReconnectBoundMs of the first, each try a
// log line; a request to end gives the waits up at once. Then the line is
// brought back in step (Resync) and the piece goes again.
inline constexpr uint32_t kReconnectFirstWaitMs = 500;
inline constexpr uint32_t kReconnectLongestWaitMs = 8000;
inline constexpr uint32_t kReconnectBoundMs = 30000;

// Runs the pieces. Ends at the first piece that does not go through (after
// its retries), with the outcome naming it (a piece of a read that does not
// come whole ends it too: skipping it would shift every later piece in the
// file). A request to end (FlashSteps::Stopping) is heeded before every
// piece, so that at full speed it costs at most the piece on the way; the
// outcome is then Stopped at the piece not done.
Outcome RunFlashTransfer(SerialLink& link, LogSink& log, const FlashRequest& request, FlashSteps& steps);

// Brings the line back in step with the unit after a piece failed, without
// guessing what the unit has done: waits until the line has been quiet for
// kQuietMs (at most kQuietBoundMs), empties the ring, then asks the unit's
// model name (res::kModelNameCode) up to kResyncAsks times, each with the reply limit.
// True once a reply line from unit `id` has come back; each step is a log
// line prefixed by `prefix`.
inline constexpr uint32_t kQuietMs = 2000;
inline constexpr uint32_t kQuietBoundMs = 20000;
inline constexpr uint32_t kResyncAsks = 3;
bool Resync(SerialLink& link, LogSink& log, char id, const std::string& prefix, FlashSteps& steps);

// A reply line sent by unit `id`: "@", the ID (in either case), then the
// end of the line or a space.
bool IsReplyFrom(std::string_view reply, char id);

}  // namespace protocol
