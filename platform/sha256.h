#pragma once
// SHA-256 of bytes, in lower-case hexadecimal (64 characters): the host's
// own library does the work (libcrypto on Linux, CNG on Windows).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

std::string Sha256Hex(const uint8_t* data, size_t size);
// The same of a whole file; "" when it cannot be read whole.
std::string Sha256OfFile(const std::string& path);

// The host's part: the 32 bytes of the digest, nullopt when the host's
// library fails (Sha256Hex then gives "").
std::optional<std::array<uint8_t, 32>> Sha256Digest(const uint8_t* data, size_t size);

}  // namespace platform
