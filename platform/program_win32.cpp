#include "platform/program.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/text.h"

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    // The program's own texts are UTF-8; a console shows them so.
    ::SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return {argv + 1, argv + argc};
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(WideToUtf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

bool IsTerminal(int stream) {
    // A console, not a file or a pipe (the C runtime's isatty also says yes
    // for the NUL device).
    DWORD mode = 0;
    const HANDLE handle = ::GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace platform
