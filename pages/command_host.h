#pragma once
// What a command page needs from the window that hosts it: the selections
// every command reads and the log pane it writes to.
#include <string>

#include "protocol/command_cycle.h"
#include "protocol/log_sink.h"

class CommandHost : public LogSink {
public:
    // The text of the selected entry of the ID list ("" without a selection).
    virtual std::string SelectedIdText() const = 0;
    // The selected index of the Set/Req list (0 "Set").
    virtual int SetReqIndex() const = 0;

protected:
    ~CommandHost() = default;
};

// The two selections of `host` as a command line carries them, read when
// Execute runs.
inline protocol::Addressing ReadAddressing(const CommandHost& host) {
    const std::string idText = host.SelectedIdText();
    return {protocol::ModeMark(host.SetReqIndex()), idText.empty() ? '\0' : idText.front()};
}
