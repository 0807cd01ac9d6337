#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

namespace platform {
namespace {

// BCryptHashData takes a ULONG: larger inputs go in parts.
constexpr size_t kLargestPart = 1u << 30;

bool Succeeded(NTSTATUS status) { return status >= 0; }

// The hash object of an open algorithm, fed and finished; false when CNG fails.
bool HashWith(BCRYPT_ALG_HANDLE algorithm, const uint8_t* data, size_t size, std::array<uint8_t, 32>& digest) {
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Without a buffer of ours, CNG keeps the hash object itself.
    if (!Succeeded(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) return false;
    bool fed = true;
    for (size_t done = 0; fed && done < size;) {
        const size_t part = std::min(size - done, kLargestPart);
        // CNG does not write to the input; its declaration just lacks the const.
        fed = Succeeded(::BCryptHashData(hash, const_cast<PUCHAR>(data + done), static_cast<ULONG>(part), 0));
        done += part;
    }
    const bool finished = fed && Succeeded(::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    ::BCryptDestroyHash(hash);
    return finished;
}

}  // namespace

std::optional<std::array<uint8_t, 32>> Sha256Digest(const uint8_t* data, size_t size) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!Succeeded(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return std::nullopt;
    std::array<uint8_t, 32> digest{};
    const bool hashed = HashWith(algorithm, data, size, digest);
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!hashed) return std::nullopt;
    return digest;
}

}  // namespace platform
