#pragma once
// A program on a terminal of a given size, as an operator sees it: started
// in a detached tmux session on a tmux server of its own (its socket and
// settings in a folder of its own, so that a user's tmux is never touched),
// its screen read back as text, keys sent to it, its exit status read from
// its pane once it has ended (the pane stays). The server goes with it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TmuxScreen {
public:
    // Starts `command` (a program and its arguments, run as they are, no
    // shell) on a terminal `columns` wide and `rows` high.
    TmuxScreen(const std::vector<std::string>& command, int columns, int rows);
    ~TmuxScreen();
    TmuxScreen(const TmuxScreen&) = delete;
    TmuxScreen& operator=(const TmuxScreen&) = delete;

    // Whether it started; why not, when not.
    bool Started() const { return m_started; }
    const std::string& Error() const { return m_error; }

    // The terminal's rows as they show now (blanks at their ends dropped);
    // once the program has ended, as it left them.
    std::vector<std::string> Rows();
    // The same as one text, a row a line.
    std::string Screen();
    // Reads the screen again and again (real time, bounded) until `holds`
    // says yes of it; the screen as last read goes to `last`.
    bool WaitFor(const std::function<bool(const std::string& screen)>& holds, std::chrono::milliseconds limit,
                 std::string* last = nullptr);
    // Until the screen shows `text`.
    bool WaitForText(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Keys as tmux names them ("C-c", "Enter", "abc").
    void SendKeys(const std::string& keys);
    // The program's exit status once it has ended within `limit`.
    std::optional<int> WaitExit(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    struct Output {
        int status = -1;
        std::string text;  // standard output and error
    };
    // tmux on this server.
    Output Tmux(std::vector<std::string> args) const;

    std::string m_folder;
    std::string m_socket;
    bool m_started = false;
    std::string m_error;
};
