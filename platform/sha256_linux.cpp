#include "platform/sha256.h"

#include <openssl/evp.h>

namespace platform {

std::optional<std::array<uint8_t, 32>> Sha256Digest(const uint8_t* data, size_t size) {
    std::array<uint8_t, 32> digest{};
    unsigned int length = 0;
    // No bytes may come as a null `data`: EVP_Digest then reads none.
    if (EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr) != 1 || length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace platform
