/*
 * Checks pieces read back against the image and keeps those that differ in a map ordered by
 * number, so its first entry holds the lowest offset.
 */
#include "jobs/image_comparison.h"

#include <algorithm>

bool ImageComparison::TakePiece(uint32_t piece, const uint8_t* data, uint32_t size) {
    const uint64_t offset = static_cast<uint64_t>(piece - 1) * protocol::kFlashPieceSize;
    const uint8_t* expected = m_image + offset;
    // With 10 image bytes left and 16 read, the extra 6 make the piece differ even if the 10
    // match.
    const uint64_t expectedSize = offset < m_length ? std::min<uint64_t>(m_length - offset, size) : 0;
    const auto [left, right] = std::mismatch(expected, expected + expectedSize, data, data + size);
    if (left == expected + expectedSize && right == data + size) {
        m_differing.erase(piece);
    } else {
        m_differing[piece] = offset + static_cast<uint64_t>(left - expected);
    }
    return true;
}

std::optional<uint64_t> ImageComparison::FirstDifference() const {
    if (m_differing.empty()) return std::nullopt;
    return m_differing.begin()->second;
}
