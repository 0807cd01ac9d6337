#pragma once
// What a command page needs from the window that hosts it: the selections
// every command reads and the log pane it writes to.
#include <string>
#include <string_view>

class CommandHost {
public:
    // The text of the selected entry of the ID list ("" without a selection).
    virtual std::string SelectedIdText() const = 0;
    // The selected index of the Set/Req list (0 "Set").
    virtual int SetReqIndex() const = 0;
    // Appends one line to the log pane (bytes as received; our texts ASCII).
    virtual void AppendLog(std::string_view text) = 0;

protected:
    ~CommandHost() = default;
};
