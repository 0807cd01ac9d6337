#include "platform/text.h"

#include <algorithm>
#include <windows.h>

namespace platform {
namespace {

constexpr UINT kCp932 = 932;
constexpr char32_t kReplacement = 0xFFFD;

// Single bytes that the system's table gives a private or control meaning
// and that CP932 itself leaves without a character.
bool IsUnassignedSingleByte(unsigned char byte) { return byte == 0x80 || byte == 0xA0 || byte >= 0xFD; }

// One CP932 character of `length` bytes to UTF-16; empty when it has none.
std::wstring DecodeCharacter(const char* bytes, int length) {
    wchar_t wide[2] = {};
    const int n = ::MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
    return n > 0 ? std::wstring(wide, static_cast<size_t>(n)) : std::wstring();
}

}  // namespace

std::u32string Cp932ToU32(std::string_view bytes) {
    // Character by character, so that a byte without a meaning becomes one
    // U+FFFD and the next byte starts afresh.
    std::u32string out;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        const bool pair = ::IsDBCSLeadByteEx(kCp932, lead) != 0;
        const std::wstring character =
            pair ? (i + 1 < bytes.size() ? DecodeCharacter(bytes.data() + i, 2) : std::wstring())
                 : (IsUnassignedSingleByte(lead) ? std::wstring() : DecodeCharacter(bytes.data() + i, 1));
        if (character.empty()) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        const std::u32string points = Utf8ToU32(WideToUtf8(character));
        out += points;
        i += pair ? 2 : 1;
    }
    return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    if (utf8.empty()) return std::string();
    const int size = static_cast<int>(utf8.size());
    const int wideLength = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (wideLength <= 0) return std::nullopt;
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), wideLength);
    // No best fit: a character without a CP932 form is refused, never
    // replaced by a look-alike (é is not sent as e).
    BOOL usedDefault = FALSE;
    const int length =
        ::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, nullptr, 0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault) return std::nullopt;
    std::string out(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, out.data(), length, nullptr,
                          &usedDefault);
    if (usedDefault) return std::nullopt;
    return out;
}

std::wstring Utf8ToWide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
    if (length > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string WideToUtf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace platform
