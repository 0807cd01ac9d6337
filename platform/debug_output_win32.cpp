#include "platform/debug_output.h"

#include <cstdio>
#include <windows.h>

#include "platform/text.h"

namespace platform {

std::string HostProgramName() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length);
    name = name.substr(name.find_last_of(L"\\/") + 1);
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0) name.resize(name.size() - 4);
    return WideToUtf8(name);
}

void WriteHostDebugLine(const std::string& line, bool toStandardError) {
    ::OutputDebugStringW(Utf8ToWide(line).c_str());
    if (!toStandardError) return;
    // One call for the whole line, unbuffered: lines of two threads stay whole.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform
