/*
 * Turns bytes or a file's contents into hex text. Sha256OfFile loads the whole file into memory
 * and passes it to Sha256Hex, which spells out the digest that Sha256Digest computes.
 */
#include "platform/sha256.h"

#include <vector>

#include "platform/files.h"

namespace platform {

std::string Sha256Hex(const uint8_t* data, size_t size) {
    const std::optional<std::array<uint8_t, 32>> digest = Sha256Digest(data, size);
    if (!digest) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest->size() * 2);
    for (const uint8_t byte : *digest) {
        // High half first: 0xA7 becomes "a7".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

std::string Sha256OfFile(const std::string& path) {
    const int fd = OpenFileForReading(path);
    if (fd < 0) return {};
    std::string hash;
    if (const std::optional<uint64_t> size = OpenFileSize(fd)) {
        std::vector<uint8_t> bytes(static_cast<size_t>(*size));
        // A short read, as when the file shrank after its size was taken, leaves the hash empty; a
        // part is not hashed.
        if (ReadFully(fd, bytes.data(), bytes.size()) == bytes.size()) hash = Sha256Hex(bytes.data(), bytes.size());
    }
    CloseFile(fd);
    return hash;
}

}  // namespace platform
