#pragma once
// Text between the models (UTF-8) and the system's wide-character calls.
// Every text on the screen goes through here.
#include <string>
#include <string_view>

namespace win32 {

// An invalid UTF-8 sequence becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

}  // namespace win32
