// Every page against the command table: the page the factory builds for a
// command sends, in Set and in Req, lines that carry the table's code for
// that command, byte for byte over a pty. A page whose line disagrees with
// the table fails here, whichever page it is.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "res/commands.h"
#include "res/control_ids.h"
#include "support/manual_clock.h"
#include "support/page_fixture.h"
#include "toolkit/frontend.h"

namespace {

// Takes the pages' message boxes (a block that gets no go-ahead ends in
// one) without a desktop.
struct QuietFrontend final : toolkit::Frontend {
    QuietFrontend() : previous(toolkit::SetFrontend(this)) {}
    ~QuietFrontend() override { toolkit::SetFrontend(previous); }
    int RunModal(toolkit::Dialog& dialog) override { return dialog.Result(); }
    int MessageBox(const toolkit::Dialog*, std::string_view, std::string_view, unsigned) override {
        return toolkit::IDOK;
    }
    int BrowseForFile(toolkit::FileDialogKind, std::string&) override { return toolkit::IDCANCEL; }
    void PumpMessages() override {}
    toolkit::Frontend* previous;
};

int DebugPage() {
    for (int i = 0; i < res::kCommandCount; ++i) {
        if (res::kCommands[i].templateId == res::debug_page::kTemplate) return i;
    }
    return -1;
}

// The code a line carries: the word after the mode mark and the ID
// ("!1 I73 0 0 A" -> "I73"), or its first word when it has no mode mark.
std::string CodeOf(std::string_view line) {
    if (!line.empty() && (line[0] == '!' || line[0] == '?')) {
        const size_t space = line.find(' ');
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    return std::string(line.substr(0, line.find(' ')));
}

class CommandCodes : public ::testing::Test {
protected:
    CommandCodes() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = ::testing::TempDir() + "codes_" + std::to_string(::getpid()) + "_" + test->name();
        std::filesystem::create_directories(m_dir);
        // Long enough for every page that sends a file: 256 and 8192 bytes, a flash piece.
        std::ofstream(SendFile(), std::ios::binary) << std::string(8192, 'S');
        clock.Install();
    }
    ~CommandCodes() override { std::filesystem::remove_all(m_dir); }

    std::string SendFile() const { return m_dir + "/send.bin"; }

    // Fills what a page needs before it sends anything: the files of a
    // block page, the read length of the register page, the flash read's size.
    void Prepare(int command) {
        CCommandPage& page = w.window.Page(command);
        const auto fill = [&page](int id, const std::string& text) {
            if (auto* edit = page.Item<toolkit::Edit>(id)) edit->SetWindowText(text);
        };
        fill(res::file_rows::kSendFileEdit, SendFile());
        fill(res::file_rows::kReceiveFileEdit, m_dir + "/receive" + std::to_string(command) + ".bin");
        if (page.TemplateId() == res::register_access::kTemplate) {
            fill(res::register_access::kCpuReadLengthEdit, "10");
        }
        if (page.TemplateId() == res::flash_write::kTemplate) fill(res::flash_write::kSizeEdit, "16");
    }

    // Executes the page of `command` in Set or Req; the lines it sent
    // (without their CR), told apart from what follows by a line of the
    // debug page sent after it.
    std::vector<std::string> LinesOf(int command, bool req) {
        const size_t before = w.unit.Received().size();
        w.SelectCommand(command);
        w.SelectReq(req);
        w.Execute();
        static const std::string kFence = "FENCE-OF-THE-CODE-TESTS";
        w.SelectCommand(DebugPage());
        w.window.Page(DebugPage()).Item<toolkit::Edit>(res::debug_page::kCommandEdit)->SetWindowText(kFence);
        w.Execute();
        // This step's fence: the last one came before `before`.
        std::string all;
        size_t fence = std::string::npos;
        EXPECT_TRUE(Eventually([&] {
            all = w.unit.Received();
            fence = all.find(kFence + "\r", before);
            return fence != std::string::npos;
        }));
        const std::string sent = all.substr(before, fence - before);
        std::vector<std::string> lines;
        for (size_t start = 0; start < sent.size();) {
            const size_t cr = sent.find('\r', start);
            lines.push_back(sent.substr(start, cr - start));
            if (cr == std::string::npos) break;
            start = cr + 1;
        }
        return lines;
    }

    PageOnPty w;  // a unit that answers nothing
    ManualClock clock{0};  // so each wait for it runs its limit out at once
    QuietFrontend frontend;

private:
    std::string m_dir;
};

TEST_F(CommandCodes, EveryPageSendsTheTableCodeOfItsCommandInSetAndReq) {
    for (int command = 0; command < res::kCommandCount; ++command) {
        const res::Command& row = res::kCommands[command];
        // The debug page sends the line typed into it: no code of its own.
        if (row.code.empty()) continue;
        Prepare(command);
        for (const bool req : {false, true}) {
            SCOPED_TRACE(std::string(row.code) + (req ? " Req" : " Set") + ", command " + std::to_string(command));
            const std::vector<std::string> lines = LinesOf(command, req);
            ASSERT_FALSE(lines.empty()) << "the page sent nothing";
            for (const std::string& line : lines) EXPECT_EQ(CodeOf(line), row.code) << line;
            // The page's own line, of its mode; the link check's carries no mark.
            if (row.templateId != res::no_argument::kLinkCheckTemplate) {
                EXPECT_EQ(lines.front().substr(0, 3), req ? "?1 " : "!1 ");
            }
        }
    }
}

}  // namespace
