/*
 * Pins the command table by position: each index has a fixed code and template number, checked
 * before the lookups that depend on them. The other tests follow the links in both directions,
 * from a command to its child template and from a code or template number back to the table. The
 * table is constant data, so the tests share no state and can run in any order.
 */
#include "res/commands.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "res/templates.h"

namespace {

TEST(CommandTable, CodesAndTemplatesInListOrder) {
    // The main window's catalogue: index = position. The labels are checked
    // with the other lists.
    const std::vector<std::string_view> codes = {
        "I00", "I01", "I02", "I1D", "I55", "I56", "I57", "I58", "I59", "I5A", "I73",
        "I8D", "IA1", "IC1", "ICK", "IE0", "IE1", "IE2", "IE3", "IG0", "IG1", "IG2",
        "IGP", "IGQ", "IGR", "IL0", "IR0", "IRS", "IRT", "N",   "IFL", "IPT", "",
    };
    const std::vector<int> templates = {
        130, 130, 130, 132, 133, 133, 133, 134, 134, 134, 135,
        136, 137, 138, 139, 140, 141, 142, 144, 143, 143, 143,
        145, 150, 151, 152, 146, 147, 153, 148, 149, 154, 131,
    };
    ASSERT_EQ(res::kCommandCount, 33);
    // Both size checks must hold before the loop indexes the two expected lists; ASSERT ends the
    // test otherwise.
    ASSERT_EQ(codes.size(), std::size(res::kCommands));
    ASSERT_EQ(templates.size(), std::size(res::kCommands));
    for (int i = 0; i < res::kCommandCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(res::kCommands[i].code, codes[static_cast<size_t>(i)]);
        EXPECT_EQ(res::kCommands[i].templateId, templates[static_cast<size_t>(i)]);
    }
}

TEST(CommandTable, EveryCommandHasATemplateAndADistinctCode) {
    std::set<std::string_view> codes;
    for (const res::Command& command : res::kCommands) {
        SCOPED_TRACE(command.label);
        const res::DialogTemplate* page = res::FindTemplate(command.templateId);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->kind, res::DialogKind::Child);
        // Only the debug page, which sends a typed line, has no code.
        EXPECT_EQ(command.code.empty(), command.templateId == res::debug_page::kTemplate);
        if (!command.code.empty()) {
            EXPECT_TRUE(codes.insert(command.code).second) << "repeated: " << command.code;
        }
    }
}

TEST(CommandTable, FindCommandTakesACodeAsSpelled) {
    for (int i = 0; i < res::kCommandCount; ++i) {
        if (!res::kCommands[i].code.empty()) {
            EXPECT_EQ(res::FindCommand(res::kCommands[i].code), i);
        }
    }
    EXPECT_EQ(res::FindCommand(""), -1);  // not the debug page
    // The lookup neither folds case nor trims, so a lower-case code or a trailing blank gives -1.
    EXPECT_EQ(res::FindCommand("ifl"), -1);
    EXPECT_EQ(res::FindCommand("IFL "), -1);
    EXPECT_EQ(res::FindCommand("IXX"), -1);
}

TEST(CommandTable, ATemplateOfOneCommandGivesItsCodeAndASharedOneNone) {
    for (const res::Command& command : res::kCommands) {
        SCOPED_TRACE(command.label);
        int sharing = 0;
        // The inner loop also meets the command itself, so a count of 1 means no sharing. Template
        // 133 serves I55, I56 and I57, which gives 3 and an empty expected code; 132 serves I1D
        // alone.
        for (const res::Command& other : res::kCommands) sharing += other.templateId == command.templateId ? 1 : 0;
        EXPECT_EQ(res::CodeOfTemplate(command.templateId), sharing == 1 ? command.code : std::string_view());
    }
    EXPECT_EQ(res::CodeOfTemplate(res::hide_switch::kTemplate), "");
    EXPECT_EQ(res::CodeOfTemplate(res::main_window::kTemplate), "");
    EXPECT_EQ(res::kModelNameCode, "IA1");
    EXPECT_EQ(res::kFlashCode, "IFL");
}

}  // namespace
