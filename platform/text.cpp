/*
 * Converts between UTF-8 and code points and makes byte strings printable. Decoding takes the
 * expected length from the lead byte, then DecodeOne checks the sequence as a whole; what fails
 * becomes U+FFFD. Encoding puts the same mark in place of values that are not valid code points,
 * so its output is well-formed UTF-8.
 */
#include "platform/text.h"


namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that
// cannot start one.
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Writes *out only on success. Length 0, from a byte that cannot lead, is refused before s[0] is
// read.
bool DecodeOne(std::string_view s, size_t length, char32_t* out) {
    if (length == 0 || s.size() < length) return false;
    const auto lead = static_cast<unsigned char>(s[0]);
    // The shift leaves the lead's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    char32_t cp = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[i]);
        if ((next & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (next & 0x3F);
    }
    // Indexed by length, this refuses overlong forms: E0 80 80 decodes to 0, below the 0x800 that
    // three bytes must reach.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    *out = cp;
    return true;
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
            // Only one byte is skipped, so a valid character right after a broken sequence
            // survives: E2 82 41 gives two U+FFFD, then "A".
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
            // U+20AC, for example, becomes E2 82 AC.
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

std::string EscapeBytes(std::string_view bytes, const ByteEscapes& escapes) {
    const char* hex = escapes.upperHex ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative, pass the test for control
        // bytes and index hex out of range.
        const auto byte = static_cast<unsigned char>(c);
        // A backslash in the input is doubled only if the caller lists it; otherwise a literal \n
        // reads like an escaped line feed.
        if (escapes.backslashed.find(c) != std::string_view::npos) {
            text += '\\';
            text += c;
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (c == '\t') {
            text += "\\t";
        } else if (byte < 0x20 || byte == 0x7F || (escapes.nonAscii && byte >= 0x80)) {
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace platform
