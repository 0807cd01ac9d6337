#include "platform/program.h"

#include <cstdlib>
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

void KeepStandardStreamsOpen() {}

bool IsTerminal(int stream) {
    // A console, not a file or a pipe (the C runtime's isatty also says yes
    // for the NUL device).
    DWORD mode = 0;
    const HANDLE handle = ::GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

int TerminalColumns(int stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    const HANDLE handle = ::GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (::GetConsoleScreenBufferInfo(handle, &info) == 0) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

QuietTerminalInput::QuietTerminalInput() {
    DWORD mode = 0;
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr || ::GetConsoleMode(input, &mode) == 0) return;
    m_saved = mode;
    m_changed = ::SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

QuietTerminalInput::~QuietTerminalInput() {
    if (m_changed) ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), static_cast<DWORD>(m_saved));
}

std::string ShellWord(const std::string& word) {
    // cmd.exe and the C runtime's argument rules: quotes around a word with
    // blanks or specials, a quote inside written \", backslashes before a
    // quote doubled.
    if (!word.empty() && word.find_first_of(" \t\"&|<>^%") == std::string::npos) return word;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    return quoted + std::string(backslashes * 2, '\\') + "\"";
}

std::string UserStateFolder() {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    return local != nullptr ? WideToUtf8(local) : std::string();
}

}  // namespace platform
