// The browse buttons: 1026 runs the open picker into edit 1025, 1028 the
// save picker into edit 1027; a cancelled picker changes nothing.
#include <map>
#include <utility>

#include "block_fixture.h"

namespace blocks {
namespace {

// Compares the texts of all the file-name edits after each press, not just the one that should
// change, so a path landing on another page shows up too.
TEST_F(BlockPages, BrowseButtonsFillOnlyTheirOwnEditAndOnlyWhenAFileIsChosen) {
    struct Button {
        int id;
        int edit;
        toolkit::FileDialogKind kind;
    };
    const Button buttons[] = {
        {1026, 1025, toolkit::FileDialogKind::Open},
        {1028, 1027, toolkit::FileDialogKind::Save},
    };
    const int pages[] = {kEdid, kGammaR, kGammaG, kGammaB, kLut, kRegister};
    // Every file-name edit of every page, typed apart.
    const auto edits = [&] {
        std::map<std::pair<int, int>, std::string> texts;
        for (int page : pages) {
            for (int id : {1025, 1027}) {
                // The null test lets the register page in with its one edit, which makes 11
                // entries: two for each of the five other pages and one for it.
                if (auto* edit = w.window.Page(page).Item<toolkit::Edit>(id)) texts[{page, id}] = edit->GetWindowText();
            }
        }
        return texts;
    };
    for (int page : pages) {
        for (int id : {1025, 1027}) {
            if (w.window.Page(page).Item<toolkit::Edit>(id) != nullptr) {
                Type(page, id, "typed " + std::to_string(page) + "/" + std::to_string(id));
            }
        }
    }
    // The register page has no send file and no button for it.
    EXPECT_EQ(w.window.Page(kRegister).Item<toolkit::Button>(1026), nullptr);
    EXPECT_EQ(w.window.Page(kRegister).Item<toolkit::Edit>(1025), nullptr);

    for (int page : pages) {
        for (const Button& button : buttons) {
            if (page == kRegister && button.id == 1026) continue;
            SCOPED_TRACE(testing::Message() << "page " << page << ", button " << button.id);
            Show(page, false);
            ui.picks.clear();

            // Taken afresh for each button, as the edits filled by earlier turns keep their
            // /chosen/ paths.
            auto expected = edits();
            ui.pickResult = toolkit::IDOK;
            ui.pickPath = "/chosen/" + std::to_string(page) + "/" + std::to_string(button.id) + " file.bin";
            w.window.Page(page).CommandByUser(button.id);
            expected[{page, button.edit}] = ui.pickPath;
            EXPECT_EQ(edits(), expected);

            ui.pickResult = toolkit::IDCANCEL;
            // A path the page must not take: if it did so on a cancel, the second comparison would
            // find it.
            ui.pickPath = "/not/taken";
            w.window.Page(page).CommandByUser(button.id);
            EXPECT_EQ(edits(), expected);

            // One pick for the accepted press and one for the cancelled, so a press that never
            // opened a picker cannot pass for a cancelled one.
            ASSERT_EQ(ui.picks.size(), 2u);
            for (const RecordingFrontend::Pick& pick : ui.picks) {
                EXPECT_EQ(pick.kind, button.kind);
                EXPECT_EQ(pick.pathGiven, "");  // each picker starts from an empty text
            }
        }
    }
}

TEST_F(BlockPages, ExecuteUsesTheFilesThePickersChose) {
    const std::string image = Pattern(256, 21);
    WriteFile(Path("chosen.bin"), image);
    Show(kEdid, false);
    ui.pickResult = toolkit::IDOK;
    ui.pickPath = Path("chosen.bin");
    w.window.Page(kEdid).CommandByUser(1026);
    // The line has 9 bytes, so the go-ahead is due at 9 and the "OK" at 9 + 256 = 265.
    std::string sent = "!1 IE2 0\r";
    unit.Answer(GoAhead("1"), sent.size());
    sent += image;
    unit.Answer("OK\r", sent.size());
    EXPECT_EQ(Run(), (Lines{"@1 0", "OK"}));

    Show(kEdid, true);
    // pickResult is still IDOK from the first half; the path alone changes.
    ui.pickPath = Path("saved.bin");
    w.window.Page(kEdid).CommandByUser(1028);
    sent += "?1 IE2 0\r";
    const std::string fetched = Pattern(256, 22);
    unit.Answer(GoAhead("1") + fetched, sent.size());
    EXPECT_EQ(Run(), (Lines{"@1 0", "EDID Received"}));
    EXPECT_EQ(ReadFile(Path("saved.bin")), fetched);
    EXPECT_EQ(AllSentBeforeFence(), sent);
}

}  // namespace
}  // namespace blocks
