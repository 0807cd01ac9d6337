#pragma once
// Remarks about a port that works but not quite as asked (a server over the
// network that did not answer a line setting), for the operator to see once:
// told to the sink the front end installs (the console: a line on standard
// error), else to the debug output. The same remark is told once per
// program run, however often the port opens. Any thread.
#include <functional>
#include <string>
#include <string_view>

using PortNoteSink = std::function<void(std::string_view text)>;

// Installs `sink` (empty: the debug output) while the object lives.
class ScopedPortNoteSink {
public:
    explicit ScopedPortNoteSink(PortNoteSink sink);
    ~ScopedPortNoteSink();
    ScopedPortNoteSink(const ScopedPortNoteSink&) = delete;
    ScopedPortNoteSink& operator=(const ScopedPortNoteSink&) = delete;

private:
    PortNoteSink m_previous;
};

// Tells `text` (one line) unless it has been told before.
void TellPortNote(const std::string& text);
