#pragma once
// What a console program needs of its host: its arguments as UTF-8 and
// whether its output goes to a terminal.
#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name, in UTF-8 (Windows hands main()
// its ANSI code page: they are taken from the wide command line instead).
// Also sets up the console for UTF-8 output where the host needs it.
std::vector<std::string> ProgramArguments(int argc, char** argv);
// Opens the null device in place of a standard stream (0, 1, 2) that the
// program was started without (`tool <&-`), so that no port or file it
// opens later takes that number, to be read as standard input or written
// with standard output. Nothing on Windows, whose handles are no numbers.
void KeepStandardStreamsOpen();
// Whether standard output (1) or standard error (2) is a terminal or console.
bool IsTerminal(int stream);
// The columns of the terminal or console that standard output (1) or
// standard error (2) shows, read again at each call (a window can be
// resized); 0 when it is none or does not say.
int TerminalColumns(int stream);
// While it lives, what is typed on standard input is not echoed when that
// input is a terminal or console (a barcode scanner's line would land in
// the middle of lines redrawn in place); lines still come whole. Nothing
// when standard input is no terminal. Restores the echo as it was.
class QuietTerminalInput {
public:
    QuietTerminalInput();
    ~QuietTerminalInput();
    QuietTerminalInput(const QuietTerminalInput&) = delete;
    QuietTerminalInput& operator=(const QuietTerminalInput&) = delete;

private:
    bool m_changed = false;
    unsigned long m_saved = 0;  // the echo flag or console mode as it was
};

// The folder for the user's program state that is worth keeping but is no
// setting: $XDG_STATE_HOME (~/.local/state without it) on Linux,
// %LOCALAPPDATA% on Windows. "" when the host names none.
std::string UserStateFolder();
// `word` as the host's command shell reads it back as one word: as it is
// when that is safe, else quoted.
std::string ShellWord(const std::string& word);

}  // namespace platform
