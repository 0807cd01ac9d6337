#pragma once
// The console front end's command line.
#include <optional>
#include <string>
#include <vector>

struct ControlSetting {
    int control = 0;
    std::string value;
};

struct CliOptions {
    std::string port;          // COM1..COM16 or a device path
    char id = '1';
    bool req = false;
    int command = -1;          // catalogue index
    std::vector<ControlSetting> settings;
    bool help = false;
    bool list = false;         // --list: the commands, or with a command its page's controls
};

// Parses argv[1..]; on failure returns nullopt with a one-line reason.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error);

// The catalogue index that `text` names: 0..32, a command code ("IA1",
// letters in any case), or "debug". -1 when it names none.
int CommandIndex(const std::string& text);

// The port number of "COMn" (1..16, letters in any case), 0 for anything else.
int ComPortNumber(const std::string& text);

const char* CliUsage();
