#pragma once
// The verify's read-back, compared piece by piece with the image as it went
// out, in memory: no copy of the flash on disk, and the pieces that differ
// are known by number, so that only they need writing again.
#include <cstdint>
#include <map>
#include <optional>

#include "protocol/flash_transfer.h"

class ImageComparison final : public protocol::PieceSink {
public:
    ImageComparison(const uint8_t* image, uint32_t length) : m_image(image), m_length(length) {}

    // A piece read back: it differs or it matches (a piece read again after
    // a repair replaces what was known of it).
    bool TakePiece(uint32_t piece, const uint8_t* data, uint32_t size) override;

    bool Differs() const { return !m_differing.empty(); }
    bool PieceDiffers(uint32_t piece) const { return m_differing.count(piece) != 0; }
    // The lowest piece that differs; 0 when none does.
    uint32_t FirstDifferingPiece() const { return m_differing.empty() ? 0 : m_differing.begin()->first; }
    // The image offset of the first byte that differs, over all pieces.
    std::optional<uint64_t> FirstDifference() const;

private:
    const uint8_t* m_image;
    uint32_t m_length;
    std::map<uint32_t, uint64_t> m_differing;  // piece -> offset of its first byte that differs
};
