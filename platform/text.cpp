#include "platform/text.h"

#include <cerrno>
#include <iconv.h>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that
// cannot start one.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool DecodeOne(std::string_view s, size_t length, char32_t* out) {
    if (length == 0 || s.size() < length) return false;
    const auto lead = static_cast<unsigned char>(s[0]);
    char32_t cp = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[i]);
        if ((next & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (next & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    *out = cp;
    return true;
}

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

std::u32string Utf8ToU32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t length = SequenceLength(static_cast<unsigned char>(utf8[i]));
        char32_t cp = 0;
        if (DecodeOne(utf8.substr(i), length, &cp)) {
            out.push_back(cp);
            i += length;
        } else {
            out.push_back(kReplacement);
            ++i;
        }
    }
    return out;
}

std::string U32ToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) {
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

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

}  // namespace platform
