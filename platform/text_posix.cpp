#include "platform/text.h"

#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Runs iconv over `in`; calls `onInvalid` for each byte it cannot convert.
template <class OnInvalid>
bool Convert(const char* to, const char* from, std::string_view in, std::string* out, OnInvalid&& onInvalid) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[256];
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out->append(buffer, static_cast<size_t>(dst - buffer));
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (!onInvalid(out)) {
            ok = false;
            break;
        }
        ++src;  // EILSEQ or EINVAL: skip the byte that does not convert
        --srcLeft;
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

std::u32string Cp932ToU32(std::string_view bytes) {
    std::string utf8;
    const bool converted = Convert("UTF-8", "CP932", bytes, &utf8, [](std::string* out) {
        out->append("\xEF\xBF\xBD");  // U+FFFD
        return true;
    });
    if (!converted) {  // no CP932 in this C library: show ASCII, mark the rest
        std::u32string out;
        for (char c : bytes) out.push_back(static_cast<unsigned char>(c) < 0x80 ? char32_t(c) : kReplacement);
        return out;
    }
    return Utf8ToU32(utf8);
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    std::string out;
    if (!Convert("CP932", "UTF-8", utf8, &out, [](std::string*) { return false; })) return std::nullopt;
    return out;
}

// wchar_t holds a whole code point here.
std::wstring Utf8ToWide(std::string_view utf8) {
    const std::u32string points = Utf8ToU32(utf8);
    return std::wstring(points.begin(), points.end());
}

std::string WideToUtf8(std::wstring_view wide) {
    return U32ToUtf8(std::u32string(wide.begin(), wide.end()));
}

}  // namespace platform
