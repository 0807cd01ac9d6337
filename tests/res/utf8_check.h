#pragma once
// Strict UTF-8 decoding for the resource tests: no overlong forms, no
// surrogates, nothing above U+10FFFF, no truncated sequences.
#include <optional>
#include <string>
#include <string_view>

namespace restest {

// The code points of text, or nothing when it is not valid UTF-8.
std::optional<std::u32string> DecodeUtf8(std::string_view text);

inline bool IsValidUtf8(std::string_view text) { return DecodeUtf8(text).has_value(); }

}  // namespace restest
