#pragma once
// Where a command's log lines go: the window's log pane, or the console's
// standard output.
#include <string_view>

class LogSink {
public:
    // Appends one line (bytes as received; our texts ASCII).
    virtual void AppendLog(std::string_view text) = 0;

protected:
    ~LogSink() = default;
};
