#pragma once
// The bytes of a file, or of a range of it, for comparing what a transfer
// left behind.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadFile(const std::string& path, size_t offset = 0, size_t length = SIZE_MAX) {
    // Only the bytes asked for: a test that polls a few bytes of a unit's
    // 16 MiB flash must not read it all at every look.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const auto size = static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0));
    if (offset >= size) return {};
    std::vector<uint8_t> bytes(std::min(length, size - offset));
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}
