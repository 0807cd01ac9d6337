#pragma once
// A UTF-8 file name as the host's file system takes it (wide on Windows),
// for the places that use <filesystem>.
#include <filesystem>
#include <string>

namespace platform {

inline std::filesystem::path Utf8Path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace platform
