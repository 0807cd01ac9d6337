#include "cli/presenters/progress_line.h"

std::string ProgressLine::Text(const toolkit::TransferProgress& progress) {
    std::string text = progress.sending ? "write " : "read ";
    text += toolkit::DescribeProgress(progress);
    if (progress.piece != 0) {
        text += " - piece ";
        text += std::to_string(progress.piece);
        text += '/';
        text += std::to_string(progress.pieces);
    }
    return text;
}

void ProgressLine::Show(const toolkit::TransferProgress& progress) { Draw(Text(progress)); }

void ProgressLine::Draw(const std::string& text) {
    // Spaces over what is left of a longer line: plain bytes, so that a
    // log file asked to take the progress gets no terminal controls.
    std::string line = "\r" + text;
    if (m_drawn.size() > text.size()) line.append(m_drawn.size() - text.size(), ' ');
    m_err << line << std::flush;
    m_drawn = text;
}

void ProgressLine::End() {
    if (m_drawn.empty()) return;
    m_err << '\n' << std::flush;
    m_drawn.clear();
}

void ProgressLine::Hide() {
    if (m_drawn.empty()) return;
    m_err << '\r' << std::string(m_drawn.size(), ' ') << '\r' << std::flush;
}

void ProgressLine::Restore() {
    if (m_drawn.empty()) return;
    m_err << '\r' << m_drawn << std::flush;
}
