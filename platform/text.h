#pragma once
// Text conversions. The program's own texts are UTF-8; the line carries
// bytes, and where a byte string stands for text it is CP932 (Windows-31J),
// the code page the unit's operators used.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 to code points; an invalid sequence gives U+FFFD per byte.
std::u32string Utf8ToU32(std::string_view utf8);
std::string U32ToUtf8(std::u32string_view text);

// The host's part (text_posix.cpp: iconv; text_win32.cpp: the system's
// code page 932 conversions).
// CP932 bytes to code points; a byte sequence without a CP932 meaning gives U+FFFD.
std::u32string Cp932ToU32(std::string_view bytes);
// UTF-8 text to CP932 bytes; nullopt when a character has no CP932 form.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);
// UTF-8 to the host's wide strings (UTF-16 on Windows, for its W
// functions) and back; an invalid sequence gives U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// Which bytes EscapeBytes writes as escapes. Control bytes (below 0x20, and
// 0x7F) always are: \n, \r, \t, or \xNN; `nonAscii` adds the bytes from
// 0x80 up, and each byte of `backslashed` gets a backslash before it.
struct ByteEscapes {
    bool nonAscii = false;
    std::string_view backslashed;
    bool upperHex = false;
};
// `bytes` as one line of text that does nothing to a terminal.
std::string EscapeBytes(std::string_view bytes, const ByteEscapes& escapes);

}  // namespace platform
