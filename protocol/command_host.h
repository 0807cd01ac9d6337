#pragma once
// What a command page needs from the window that hosts it: the selections
// every command reads and the log pane it writes to.
#include <string>
#include <string_view>

// Where a command's log lines go: the window's log pane, or the console's
// standard output.
class LogSink {
public:
    // Appends one line (bytes as received; our texts ASCII).
    virtual void AppendLog(std::string_view text) = 0;

protected:
    ~LogSink() = default;
};

class CommandHost : public LogSink {
public:
    // The text of the selected entry of the ID list ("" without a selection).
    virtual std::string SelectedIdText() const = 0;
    // The selected index of the Set/Req list (0 "Set").
    virtual int SetReqIndex() const = 0;

protected:
    ~CommandHost() = default;
};
