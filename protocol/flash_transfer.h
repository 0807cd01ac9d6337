#pragma once
// The flash transfer, with no window in it: an image written into the
// unit's flash (Set), or flash contents read back into a file (Req), in
// numbered pieces of 262144 bytes. Each piece is one block cycle: its own
// command line "IFL <address> <size>", the go-ahead, the payload, and in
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
// The command line arguments of a piece: "IFL %06X %d".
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

protected:
    ~FlashSteps() = default;
};

struct FlashRequest {
    char id = '1';
    bool set = true;
    uint32_t address = 0;  // of the first piece; the others follow, in 32 bits
    uint32_t total = 0;    // bytes of the image (Set) or to read (Req)
    const uint8_t* image = nullptr;  // Set: the image as it goes out
    uint8_t* buffer = nullptr;       // Req: room for one piece
    ReceiveFile* file = nullptr;     // Req: where the pieces go, in order
};

// Runs the pieces. Ends at the first piece that does not go through, with
// the outcome naming it (a piece of a read that does not come whole ends it
// too: skipping it would shift every later piece in the file).
Outcome RunFlashTransfer(SerialLink& link, LogSink& log, const FlashRequest& request, FlashSteps& steps);

}  // namespace protocol
