#include "platform/sha256.h"

namespace platform {

std::string Sha256Hex(const uint8_t* data, size_t size) {
    const std::optional<std::array<uint8_t, 32>> digest = Sha256Digest(data, size);
    if (!digest) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest->size() * 2);
    for (const uint8_t byte : *digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace platform
