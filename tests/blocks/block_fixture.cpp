/*
 * Drives the block pages from a test: it makes their selections and edits, runs Execute against a
 * scripted unit and gathers what came out. Answers are queued first; when Execute waits on an
 * empty ring, the clock calls OnWait, which sends the next piece over the pty. Run then cuts out
 * the new log lines, rebases the recorded boxes to them and drops what is left of the script. The
 * byte counts that release answers run from the start of the test, so a test keeps one growing
 * string of what it expects to have been sent.
 */
#include "block_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace blocks {

std::string Pattern(size_t length, uint32_t seed) {
    std::string bytes(length, '\0');
    uint32_t x = seed * 2654435761u + 12345u;
    for (char& b : bytes) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly: the
        // lowest byte of x would come round every 256 steps, and a file window shifted by 256
        // would go unnoticed.
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// ---------------------------------------------------------------- front end

RecordingFrontend::RecordingFrontend(const PageOnPty& w) : m_w(w), m_previous(toolkit::SetFrontend(this)) {}

RecordingFrontend::~RecordingFrontend() { toolkit::SetFrontend(m_previous); }

int RecordingFrontend::MessageBox(const toolkit::Dialog*, std::string_view text, std::string_view, unsigned type) {
    boxes.push_back({std::string(text), type, m_w.LogLines().size()});
    return toolkit::IDOK;
}

int RecordingFrontend::BrowseForFile(toolkit::FileDialogKind kind, std::string& path) {
    // Recorded before the path may be overwritten, so a Pick holds what the page handed in. Any
    // result but IDOK leaves the page's path as it was.
    picks.push_back({kind, path});
    if (pickResult == toolkit::IDOK) path = pickPath;
    return pickResult;
}

// ---------------------------------------------------------------- unit

UnitScript::UnitScript(PageOnPty& w) : m_w(w) {
    m_clock.SetLongestStep(UINT32_MAX);
    m_clock.OnWait([this](uint32_t) { OnWait(); });
    m_clock.Install();
}

void UnitScript::Answer(const std::string& bytes, size_t afterReceived) {
    constexpr size_t kRingRoom = SerialLink::kRingSize - 1;
    for (size_t offset = 0; offset < bytes.size(); offset += kRingRoom) {
        // The pieces share one threshold, so once the first has gone out the others are due at the
        // following waits without more bytes from the tool.
        m_pieces.push_back({bytes.substr(offset, kRingRoom), afterReceived});
    }
    m_clock.SetLongestStep(0);  // no time passes while there is something to answer
}

void UnitScript::Forget() {
    m_pieces.clear();
    m_clock.SetLongestStep(UINT32_MAX);
}

void UnitScript::OnWait() {
    if (m_pieces.empty()) {
        m_clock.SetLongestStep(UINT32_MAX);
        return;
    }
    const Piece piece = m_pieces.front();
    m_pieces.pop_front();
    if (!Eventually([&] { return m_w.unit.Received().size() >= piece.afterReceived; })) {
        ADD_FAILURE() << "the unit waited in vain for byte " << piece.afterReceived << "; it has "
                      << m_w.unit.Received().size();
        Forget();
        return;
    }
    SerialLink& link = m_w.link.session;
    // Counted before the send, so that bytes already unread are not mistaken for this piece: with
    // 3 unread and a piece of 10, the wait below ends at 13.
    const uint32_t before = link.UnreadBytes();
    m_w.link.peer.Send(piece.bytes);
    if (!Eventually([&] { return link.UnreadBytes() >= before + piece.bytes.size(); })) {
        ADD_FAILURE() << "an answer of " << piece.bytes.size() << " bytes did not reach the ring";
        Forget();
    }
}

// ---------------------------------------------------------------- fixture

BlockPages::BlockPages() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process ID and the test's name keep tests that run in parallel processes out of each
    // other's files.
    m_dir = ::testing::TempDir() + "blocks_" + std::to_string(::getpid()) + "_" + test->name();
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
}

BlockPages::~BlockPages() { std::filesystem::remove_all(m_dir); }

void BlockPages::Show(int command, bool req, const std::string& id) {
    w.SelectCommand(command);
    w.SelectReq(req);
    w.SelectId(id);
    ASSERT_EQ(w.window.m_idCombo->SelectedText(), id);
    ASSERT_EQ(w.window.VisiblePage(), command);
}

toolkit::Edit& BlockPages::EditOf(int command, int id) {
    auto* edit = w.window.Page(command).Item<toolkit::Edit>(id);
    EXPECT_NE(edit, nullptr) << "page " << command << " edit " << id;
    return *edit;
}

void BlockPages::Type(int command, int editId, const std::string& text) {
    EXPECT_TRUE(EditOf(command, editId).TypeByUser(text)) << text;
    EXPECT_EQ(EditOf(command, editId).GetWindowText(), text);
}

void BlockPages::Select(int command, int listId, int index) {
    auto* list = w.window.Page(command).Item<toolkit::ComboBox>(listId);
    ASSERT_NE(list, nullptr) << "page " << command << " list " << listId;
    ASSERT_TRUE(list->SelectByUser(index)) << "page " << command << " list " << listId << " entry " << index;
}

Lines BlockPages::Run() {
    ui.boxes.clear();
    const Lines before = w.LogLines();
    const uint32_t start = unit.Now();
    w.Execute();
    // Unsigned subtraction stays right when the tick count wraps during the run: from 0xFFFFF000
    // to 0x00000010 gives 0x1010, or 4112.
    elapsed = unit.Now() - start;
    // A box that came up at 7 log lines, in a run that began with 5, ends up with 2.
    for (RecordingFrontend::Box& box : ui.boxes) box.logLines -= before.size();
    const Lines after = w.LogLines();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_TRUE(unit.Spent()) << "the tool did not wait for all the unit's answers";
    unit.Forget();
    return Lines(after.begin() + static_cast<long>(before.size()), after.end());
}

void BlockPages::ExpectSentSoFar(std::string& sent) {
    w.unit.WaitForBytes(sent.size());
    const std::string received = w.unit.Received();
    EXPECT_EQ(received.substr(0, sent.size()), sent);
    if (received.compare(0, sent.size(), sent) != 0) sent = received;
}

std::string BlockPages::AllSentBeforeFence() {
    static const std::string kFence = "FENCE-OF-THE-BLOCK-TESTS";
    w.SelectCommand(kDebug);
    EXPECT_TRUE(w.window.Page(kDebug).Item<toolkit::Edit>(1010)->TypeByUser(kFence));
    w.Execute();
    std::string all;
    EXPECT_TRUE(Eventually([&] {
        all = w.unit.Received();
        return all.size() > kFence.size() && all.ends_with(kFence + "\r");
    }));
    // Cuts the 24 marker characters and their CR. The min matters when the wait failed: with 10
    // bytes received, 10 are cut and the result is empty, where 10 - 25 would wrap to a huge
    // length.
    return all.substr(0, all.size() - std::min(all.size(), kFence.size() + 1));
}

}  // namespace blocks
