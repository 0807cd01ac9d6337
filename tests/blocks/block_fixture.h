#pragma once
// The block pages in their host window over a pty, with the unit's answers
// played from the tool's own waits, the message boxes and file pickers
// recorded, and a folder for the send and receive files.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "support/manual_clock.h"
#include "support/page_fixture.h"
#include "toolkit/frontend.h"

namespace blocks {

// Catalogue indices of the pages under test.
inline constexpr int kEdid = 17;
inline constexpr int kGammaR = 19;
inline constexpr int kGammaG = 20;
inline constexpr int kGammaB = 21;
inline constexpr int kLut = 24;
inline constexpr int kRegister = 26;
inline constexpr int kDebug = 32;

using Lines = std::vector<std::string>;

// `length` bytes without a period (so that a shifted or wrapped window of a
// file never equals its start); CR and NUL among them.
std::string Pattern(size_t length, uint32_t seed);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// The message boxes and file pickers of the pages.
class RecordingFrontend final : public toolkit::Frontend {
public:
    struct Box {
        std::string text;
        unsigned type;
        size_t logLines;  // lines in the log pane when the box came up
    };
    struct Pick {
        toolkit::FileDialogKind kind;
        std::string pathGiven;
    };

    explicit RecordingFrontend(const PageOnPty& w);
    ~RecordingFrontend() override;

    int RunModal(toolkit::Dialog& dialog) override { return dialog.Result(); }
    int MessageBox(const toolkit::Dialog*, std::string_view text, std::string_view, unsigned type) override;
    int BrowseForFile(toolkit::FileDialogKind kind, std::string& path) override;
    void PumpMessages() override {}

    std::vector<Box> boxes;
    std::vector<Pick> picks;
    // What the next picker returns, and the path it gives back on IDOK.
    int pickResult = toolkit::IDCANCEL;
    std::string pickPath;

private:
    const PageOnPty& m_w;
    toolkit::Frontend* m_previous;
};

// The unit, played from inside the tool's waits. Each time a reader finds
// the ring empty and waits, the next answer goes over the pty once the unit
// has received the given number of bytes in all, and the wait returns when
// the answer is in the ring, with no time gone. When the script is spent,
// time runs: the next wait runs its whole limit out at once. Answers larger
// than the ring are delivered in ring-sized pieces, one per wait.
class UnitScript {
public:
    static constexpr uint32_t kStart = 0xFFFFF000u;  // limits wrap the tick count

    explicit UnitScript(PageOnPty& w);

    // `bytes` go to the tool once the unit has received `afterReceived` bytes.
    void Answer(const std::string& bytes, size_t afterReceived);
    bool Spent() const { return m_pieces.empty(); }
    void Forget();
    uint32_t Now() { return m_clock.Now(); }

private:
    struct Piece {
        std::string bytes;
        size_t afterReceived;
    };
    void OnWait();

    PageOnPty& m_w;
    ManualClock m_clock{kStart};
    std::deque<Piece> m_pieces;
};

class BlockPages : public ::testing::Test {
protected:
    BlockPages();
    ~BlockPages() override;

    // Shows the page of `command` with the ID and the mode of its window.
    void Show(int command, bool req, const std::string& id = "1");
    toolkit::Edit& EditOf(int command, int id);
    void Type(int command, int editId, const std::string& text);
    void Select(int command, int listId, int index);
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Runs Execute; returns the lines it added to the log. The boxes and the
    // virtual time it took are in `ui.boxes` and `elapsed`.
    Lines Run();
    // How the last Run ended, as the page tells whoever pressed Execute.
    protocol::Ending LastEnding() const { return w.window.Page(w.window.VisiblePage()).LastOutcome().ending; }
    // Expects the unit to have received `sent` so far; when it has not, the
    // failure is reported and `sent` takes what did come, so that the rows
    // after it are judged on their own.
    void ExpectSentSoFar(std::string& sent);
    // Sends a marker line from the debug page and returns everything the
    // unit received before it: proof of what was and was not sent.
    std::string AllSentBeforeFence();
    // The go-ahead reply for `id` as the unit sends it.
    static std::string GoAhead(const std::string& id) {
        std::string reply = "@";  // appended: GCC 12 at -O3 warns of an overlap in a chain of +
        reply += id.substr(0, 1);
        reply += " 0\r";
        return reply;
    }

    PageOnPty w;
    RecordingFrontend ui{w};
    UnitScript unit{w};
    uint32_t elapsed = 0;

private:
    std::string m_dir;
};

}  // namespace blocks
