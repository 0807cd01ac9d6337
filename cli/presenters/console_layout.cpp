/*
 * Measures text in characters rather than bytes to pad table cells and cut lines, and redraws a
 * block of lines in place with terminal escape sequences. The block keeps the number of lines it
 * last drew; the next draw or erase goes up by that many rows, and an erase sets it back to 0.
 */
#include "cli/presenters/console_layout.h"

#include <algorithm>

#include "platform/text.h"

namespace {

size_t Characters(const std::string& text) { return platform::Utf8ToU32(text).size(); }

}  // namespace

std::vector<std::string> AlignedLines(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length: the list grows to the longest row so far and never shrinks.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Characters(row[c]));
    }
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // In a column 5 wide, a cell of 3 characters gets 4 blanks: 2 to fill it, 2 as the
            // gap.
            if (c + 1 < row.size()) line.append(widths[c] - Characters(row[c]) + 2, ' ');
        }
        // For a line of blanks alone the search gives npos, and npos + 1 is 0, so the whole line
        // goes.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string CutToColumns(const std::string& line, int columns) {
    if (columns <= 0) return line;
    const std::u32string characters = platform::Utf8ToU32(line);
    if (characters.size() <= static_cast<size_t>(columns)) return line;
    return platform::U32ToUtf8(std::u32string_view(characters).substr(0, static_cast<size_t>(columns)));
}

void TerminalBlock::Draw(const std::vector<std::string>& lines) {
    const int columns = m_columns ? m_columns() : 0;
    std::string text;
    // Terminals take a count of 0 as 1, so a first draw must send no move up.
    if (m_lines > 0) text += "\033[" + std::to_string(m_lines) + "A";
    for (const std::string& line : lines) text += "\r\033[K" + CutToColumns(line, columns > 1 ? columns - 1 : 0) + "\n";
    // Fewer lines than before: the rows under them are cleared.
    if (lines.size() < m_lines) text += "\r\033[J";
    m_terminal << text << std::flush;
    m_lines = lines.size();
}

void TerminalBlock::Erase() {
    if (m_lines == 0) return;
    m_terminal << "\033[" << m_lines << "A\r\033[J" << std::flush;
    m_lines = 0;
}
