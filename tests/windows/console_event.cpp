// Runs a console program and, once a text has appeared on its standard
// output, gives it a console control event as the console would: Ctrl+C,
// Ctrl+Break, or the console's closing. Ends with the program's exit status.
//
//   console_event EVENT TEXT PROGRAM [ARGUMENT...]
//     EVENT  ctrl-c, ctrl-break or close
//     TEXT   what the program's standard output must hold before the event
//
// The program shares this console and process group, so the event goes to
// the whole console (group 0), as a key pressed there would; this process
// has a handler of its own that takes the event and goes on. Its standard
// output comes through a pipe and is passed on unchanged; standard error and
// input are this process's own.
//
// The console delivers Ctrl+C and Ctrl+Break through GenerateConsoleCtrlEvent.
// The closing has no such call: the console host starts a thread in each
// process at CtrlRoutine with the event as its parameter, and so does this
// program (also for Ctrl+Break when the console refuses it, as Wine's does);
// a line on standard error says which way each event went.
//
// Exit status: the program's; 125 when the program could not be started or
// the event not given (with a line on standard error why), after ending the
// program; 120 when the program ended before TEXT appeared.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int kNotDelivered = 125;
constexpr int kEndedBeforeText = 120;

BOOL WINAPI TakeEvent(DWORD) { return TRUE; }

// One argument of a command line, quoted as the C runtime reads it back.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');  // before the closing quote
    return quoted + L"\"";
}

std::string Narrow(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? static_cast<size_t>(size) : 1, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

void Say(const std::string& line) {
    std::fprintf(stderr, "console_event: %s\n", line.c_str());
    std::fflush(stderr);
}

// The console host's way: a thread in the program at CtrlRoutine, which runs
// the program's handlers (kernelbase lies at the same address in every
// process of a session).
bool StartCtrlRoutine(HANDLE process, DWORD event) {
    const HMODULE kernelbase = ::GetModuleHandleW(L"kernelbase.dll");
    const FARPROC routine = kernelbase != nullptr ? ::GetProcAddress(kernelbase, "CtrlRoutine") : nullptr;
    if (routine == nullptr) {
        Say("kernelbase.dll has no CtrlRoutine");
        return false;
    }
    // Through void*: a FARPROC is a function of no arguments to the compiler.
    const auto start = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine));
    const HANDLE thread = ::CreateRemoteThread(process, nullptr, 0, start,
                                               reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
    if (thread == nullptr) {
        Say("CreateRemoteThread failed, error " + std::to_string(::GetLastError()));
        return false;
    }
    ::CloseHandle(thread);
    return true;
}

bool Deliver(const std::wstring& event, HANDLE process) {
    if (event == L"ctrl-c") {
        if (::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
            Say("Ctrl+C given by the console");
            return true;
        }
        Say("the console refused Ctrl+C, error " + std::to_string(::GetLastError()));
        return false;
    }
    if (event == L"ctrl-break") {
        if (::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
            Say("Ctrl+Break given by the console");
            return true;
        }
        Say("the console refused Ctrl+Break, error " + std::to_string(::GetLastError()) +
            "; given by a thread at CtrlRoutine");
        return StartCtrlRoutine(process, CTRL_BREAK_EVENT);
    }
    Say("the closing given by a thread at CtrlRoutine");
    return StartCtrlRoutine(process, CTRL_CLOSE_EVENT);
}

struct Child {
    PROCESS_INFORMATION info{};
    HANDLE output = nullptr;  // our end of its standard output
};

struct Streams {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
};

bool Start(int argc, wchar_t** argv, const Streams& streams, Child* child) {
    std::wstring commandLine;
    for (int i = 3; i < argc; ++i) commandLine += (i > 3 ? L" " : L"") + Quoted(argv[i]);
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE write = nullptr;
    if (!::CreatePipe(&child->output, &write, &inheritable, 0)) return false;
    ::SetHandleInformation(child->output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = streams.input;
    startup.hStdOutput = write;
    startup.hStdError = streams.error;
    const BOOL started =
        ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child->info);
    ::CloseHandle(write);  // the pipe ends when the program's end of it does
    return started != FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fputs("usage: console_event ctrl-c|ctrl-break|close TEXT PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const std::wstring event = argv[1];
    if (event != L"ctrl-c" && event != L"ctrl-break" && event != L"close") {
        Say("no such event: " + Narrow(argv[1]));
        return 2;
    }
    const std::string text = Narrow(argv[2]);
    // Started without a usable console (Wine gives a process none when no
    // standard stream is a terminal): one of our own, which the program
    // shares; the streams stay the ones we were given.
    const Streams streams;
    if (::GetConsoleCP() == 0 && (::FreeConsole(), !::AllocConsole())) {
        Say("no console, and none could be made, error " + std::to_string(::GetLastError()));
        return kNotDelivered;
    }
    ::SetConsoleCtrlHandler(&TakeEvent, TRUE);
    _setmode(_fileno(stdout), _O_BINARY);  // the program's line ends as they come
    Child child;
    if (!Start(argc, argv, streams, &child)) {
        Say("cannot start " + Narrow(argv[3]) + ", error " + std::to_string(::GetLastError()));
        return kNotDelivered;
    }

    std::string seen;
    bool given = false;
    bool failed = false;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(child.output, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        std::fwrite(buffer, 1, n, stdout);
        std::fflush(stdout);
        if (given) continue;
        seen.append(buffer, n);
        if (seen.find(text) == std::string::npos) continue;
        given = true;
        if (!Deliver(event, child.info.hProcess)) {
            failed = true;
            ::TerminateProcess(child.info.hProcess, kNotDelivered);
        }
    }
    ::WaitForSingleObject(child.info.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(child.info.hProcess, &status);
    if (failed) return kNotDelivered;
    if (!given) {
        Say("the program ended (status " + std::to_string(status) + ") before its output held the text");
        return kEndedBeforeText;
    }
    return static_cast<int>(status);
}
