#pragma once
// A transfer's progress as one line on standard error, redrawn in place
// ("\r", padded over the longer line before): bytes done and total,
// percent, rate, time left and the piece.
#include <ostream>
#include <string>

#include "toolkit/transfer_progress.h"

class ProgressLine {
public:
    explicit ProgressLine(std::ostream& err) : m_err(err) {}

    void Show(const toolkit::TransferProgress& progress);
    // The transfer has ended: the line stays as last drawn.
    void End();
    // Around a text that another stream writes onto the same terminal.
    void Hide();
    void Restore();

    // "write 37% - 1.5 of 4.0 MiB - 1.9 KiB/s - 21:05 left - piece 3/16"
    static std::string Text(const toolkit::TransferProgress& progress);

private:
    void Draw(const std::string& text);

    std::ostream& m_err;
    std::string m_drawn;  // the line on the terminal now; empty: none
};
