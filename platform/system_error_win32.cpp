#include "platform/system_error.h"

#include <windows.h>

#include "platform/text.h"

namespace platform {

uint32_t LastSystemError() { return ::GetLastError(); }

std::string SystemErrorText(uint32_t code) {
    // From the system's message table, inserts ignored, in the user's
    // language; the buffer is the system's and freed after the copy.
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        LANG_USER_DEFAULT, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) return "system error " + std::to_string(code);
    return WideToUtf8(text);
}

}  // namespace platform
