#pragma once
#include <span>
#include <vector>

#include "pages/block_page.h"

// The flash write ("IFL"): an image file written into the unit's flash in
// numbered pieces (Set), or flash contents read back into a file (Req), with
// a progress line per piece. Between its steps it lets the window process
// its messages, so that the log shows how far it has got.
class FlashProgress;

class CIFLDialog : public CBlockPage {
public:
    static constexpr uint32_t kImageSize = 4194304;
    static constexpr uint32_t kPieceSize = 262144;
    static constexpr uint32_t kPieceLimitMs = 512000;

    CIFLDialog() : CBlockPage(149), m_image(kImageSize) {}
    void Execute() override;

    // The image as the last write sent it (with its length prefix); empty
    // after a read. Valid until the next Execute: a read lands its pieces
    // in the same buffer.
    std::span<const uint8_t> SentImage() const { return {m_image.data(), m_sentLength}; }

    // The address (hexadecimal) and the size (decimal) as the page reads them.
    std::optional<std::string> ReadsOtherwise(int control) override;

protected:
    void DoDataExchange(toolkit::DataExchange& dx) override;
    bool OnInitDialog() override;

private:
    // Everything one Execute fixes before the first piece.
    struct Transfer {
        protocol::Addressing addressing;
        bool set = true;
        uint32_t address = 0;
        uint32_t total = 0;
        protocol::ReceiveFile file;
    };
    // A piece that ends Complete lets the next one follow.
    using Ending = protocol::Ending;

    bool PrepareImage(uint32_t* total);
    bool PrepareReceiveFile(Transfer& t);
    protocol::Outcome RunPieces(Transfer& t);
    Ending RunPiece(Transfer& t, uint32_t index, uint32_t count);
    Ending SendPiece(const Transfer& t, uint32_t offset, uint32_t size);
    Ending ReceivePiece(Transfer& t, uint32_t size);
    void Pump() const;

    FlashProgress* m_progress = nullptr;  // while the pieces run

    toolkit::Edit* m_address = nullptr;  // 1049, hexadecimal
    toolkit::Edit* m_size = nullptr;     // 1050, decimal (Req)
    std::vector<uint8_t> m_image;        // kept for the page's life, not allocated per command
    size_t m_sentLength = 0;             // of the image the last write sent
};

// True when the image read from `path` carries the 4-byte length prefix: the
// name ends in ".rbf", in lower case.
bool HasLengthPrefix(const std::string& path);
// The command line arguments of a piece: "IFL %06X %d".
std::string FlashPieceArguments(uint32_t address, uint32_t size);
