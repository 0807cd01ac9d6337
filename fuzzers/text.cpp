// The text conversions, both ways:
//   - UTF-8 to code points and back: only valid code points come out, valid
//     UTF-8 comes back byte for byte, and a decoded text is a fixed point;
//   - CP932 reply bytes to code points (the log pane): only valid code
//     points, at most one per byte;
//   - typed UTF-8 to CP932 (the debug page): refused, or bytes that decode
//     back to the very text typed, ASCII unchanged;
//   - the log pane itself, fed reply bytes, stays within its limit.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzzers/fuzz_clock.h"
#include "platform/text.h"
#include "toolkit/controls.h"

namespace {

bool ValidCodePoint(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

void CheckCodePoints(const std::u32string& text, const char* where) {
    for (char32_t c : text) FUZZ_CHECK(ValidCodePoint(c), std::string(where) + " gave an invalid code point");
}

bool IsAscii(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

void CheckUtf8(const std::string& bytes) {
    const std::u32string decoded = platform::Utf8ToU32(bytes);
    CheckCodePoints(decoded, "Utf8ToU32");
    FUZZ_CHECK(decoded.size() <= bytes.size(), "Utf8ToU32 gave more characters than bytes");
    const std::string encoded = platform::U32ToUtf8(decoded);
    FUZZ_CHECK(platform::Utf8ToU32(encoded) == decoded, "a decoded text does not survive encoding");
    if (decoded.find(U'\uFFFD') == std::u32string::npos) {
        FUZZ_CHECK(encoded == bytes, "valid UTF-8 does not come back byte for byte");
    }
}

void CheckCodePointsToUtf8(FuzzedDataProvider& data) {
    std::u32string text;
    while (data.remaining_bytes() >= 4 && text.size() < 64) text.push_back(data.ConsumeIntegral<uint32_t>());
    const std::string encoded = platform::U32ToUtf8(text);
    const std::u32string back = platform::Utf8ToU32(encoded);
    FUZZ_CHECK(back.size() == text.size(), "U32ToUtf8 does not give one character per code point");
    for (size_t i = 0; i < text.size(); ++i) {
        FUZZ_CHECK(back[i] == (ValidCodePoint(text[i]) ? text[i] : U'\uFFFD'), "a code point does not come back");
    }
}

void CheckCp932(const std::string& bytes) {
    const std::u32string decoded = platform::Cp932ToU32(bytes);
    CheckCodePoints(decoded, "Cp932ToU32");
    FUZZ_CHECK(decoded.size() <= bytes.size(), "Cp932ToU32 gave more characters than bytes");
    if (IsAscii(bytes)) FUZZ_CHECK(decoded == platform::Utf8ToU32(bytes), "ASCII replies change in the log");
}

void CheckTyped(const std::string& utf8) {
    const std::optional<std::string> cp932 = platform::Utf8ToCp932(utf8);
    if (IsAscii(utf8)) FUZZ_CHECK(cp932 == utf8, "typed ASCII does not go out unchanged");
    if (!cp932) return;
    const std::u32string typed = platform::Utf8ToU32(utf8);
    FUZZ_CHECK(typed.find(U'\uFFFD') == std::u32string::npos || utf8.find("\xEF\xBF\xBD") != std::string::npos,
          "text that is not UTF-8 was sent");
    FUZZ_CHECK(platform::Cp932ToU32(*cp932) == typed, "typed text and its CP932 form differ: \"" + utf8 + "\"");
}

constexpr res::ControlTemplate kLog{1008, res::ControlKind::MultiLineEdit, "", {}, 0};

void CheckLogPane(FuzzedDataProvider& data) {
    toolkit::LogPane log(kLog);
    // Longer than any text a page appends (a reply line of 100 characters).
    const int limit = data.ConsumeIntegralInRange(130, 400);
    log.SetLimitText(limit);
    while (data.remaining_bytes() > 0) {
        log.AppendLog(data.ConsumeRandomLengthString(120));
        FUZZ_CHECK(log.Length() <= static_cast<size_t>(limit), "the log pane grew past its limit");
        CheckCodePoints(platform::Utf8ToU32(log.Text()), "the log pane");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    switch (data.ConsumeIntegralInRange(0, 4)) {
        case 0: CheckUtf8(data.ConsumeRemainingBytesAsString()); break;
        case 1: CheckCodePointsToUtf8(data); break;
        case 2: CheckCp932(data.ConsumeRemainingBytesAsString()); break;
        case 3: CheckTyped(data.ConsumeRemainingBytesAsString()); break;
        default: CheckLogPane(data); break;
    }
    return 0;
}
