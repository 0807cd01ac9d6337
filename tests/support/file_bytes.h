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
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (offset >= all.size()) return {};
    return {all.begin() + static_cast<long>(offset),
            all.begin() + static_cast<long>(offset + std::min(length, all.size() - offset))};
}
