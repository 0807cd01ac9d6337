#pragma once
// Text laid out for the console: a table in aligned columns, and a block of
// lines on a terminal that is redrawn in place while other lines go above it.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// The rows as lines of aligned columns, two spaces between them (widths in
// characters, not bytes); no line ends in blanks.
std::vector<std::string> AlignedLines(const std::vector<std::vector<std::string>>& rows);

// `line` cut to at most `columns` characters (0: as it is); never inside a
// character of several bytes.
std::string CutToColumns(const std::string& line, int columns);

// Lines on a terminal redrawn in place: a draw goes back up over the lines
// it drew before and writes each again over the old one, the cursor left
// below the block, so that a line of other text goes above the block once
// it is erased. Each line is cut to one column less than the terminal's
// width: a line that wrapped would take two rows, and the next draw would
// go up too few (the last column is left alone as well, as a console that
// wraps at once on it would add a row).
class TerminalBlock {
public:
    // `columns`: the terminal's width at each draw; 0 when it does not say.
    TerminalBlock(std::ostream& terminal, std::function<int()> columns)
        : m_terminal(terminal), m_columns(std::move(columns)) {}

    void Draw(const std::vector<std::string>& lines);
    // Clears the block from the screen; the cursor where it began.
    void Erase();
    // The block stays as last drawn; the next draw starts below it.
    void Leave() { m_lines = 0; }

private:
    std::ostream& m_terminal;
    std::function<int()> m_columns;
    size_t m_lines = 0;  // drawn and still on the screen
};
