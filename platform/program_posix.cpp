#include "platform/program.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/text.h"

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

void KeepStandardStreamsOpen() {
    for (int stream = 0; stream <= 2; ++stream) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free number: this very one.
        ::open("/dev/null", stream == 0 ? O_RDONLY : O_WRONLY);
    }
}

bool IsTerminal(int stream) { return ::isatty(stream) == 1; }

int TerminalColumns(int stream) {
    winsize size{};
    if (::ioctl(stream, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

QuietTerminalInput::QuietTerminalInput() {
    termios settings{};
    if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &settings) != 0) return;
    m_saved = settings.c_lflag & (ECHO | ECHONL);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    m_changed = ::tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0;
}

QuietTerminalInput::~QuietTerminalInput() {
    termios settings{};
    if (!m_changed || ::tcgetattr(STDIN_FILENO, &settings) != 0) return;
    settings.c_lflag |= static_cast<tcflag_t>(m_saved);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

namespace {

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// $'...': the shell's own escapes (bash, zsh, ksh, BusyBox sh and POSIX sh
// since 2024 read them), for a word with control bytes. It pastes back as
// the very same bytes, and shows none of them raw: a terminal would act on
// an escape sequence, and a line end would cut the command in two. Plain
// quotes would paste too but carry the raw bytes; escapes outside quotes
// (as in error messages) would not give the word back.
std::string EscapedWord(const std::string& word) {
    return "$'" + EscapeBytes(word, {.nonAscii = false, .backslashed = "\\'", .upperHex = false}) + "'";
}

}  // namespace

std::string ShellWord(const std::string& word) {
    static constexpr std::string_view kPlain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:=@%+,-";
    if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) return word;
    if (std::any_of(word.begin(), word.end(), IsControl)) return EscapedWord(word);
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string UserStateFolder() {
    // Only an absolute path counts: a relative one would land wherever the
    // program happens to run.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return state;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state";
    return {};
}

}  // namespace platform
