/*
 * Checks the page factory against the command table without sending anything. For each command
 * index it builds the page and compares its template, and its code where it exposes one, with the
 * table's row. Further tests hold classes and templates to a one-to-one match and expect null for
 * indices and templates that have no page.
 */
#include "pages/page_factory.h"

#include <gtest/gtest.h>

#include <map>
#include <typeindex>

#include "pages/line_page.h"
#include "res/commands.h"

namespace {

// The code the page puts on the line: the first word of a field table's
// line, or the code the page holds; "" for the pages that spell their code
// in the line they build.
std::string CodeOnTheLine(const CCommandPage& page) {
    // Pages that are not line pages are asked for their bare code instead; the cut at the first
    // blank leaves such a code whole.
    const auto* linePage = dynamic_cast<const CLinePage*>(&page);
    const std::string line = linePage != nullptr ? linePage->CodeAndFields(false) : page.Code();
    return line.substr(0, line.find(' '));
}

TEST(PageFactory, EveryCommandGetsAPageOfItsOwnTemplate) {
    for (int i = 0; i < res::kCommandCount; ++i) {
        const res::Command& command = res::kCommands[i];
        SCOPED_TRACE(command.label);
        const std::unique_ptr<CCommandPage> page = CreatePage(i);
        ASSERT_NE(page, nullptr) << "no page class for template " << command.templateId;
        page->Create(nullptr);
        EXPECT_EQ(page->TemplateId(), command.templateId);
        const std::string code = CodeOnTheLine(*page);
        if (!code.empty()) {
            EXPECT_EQ(code, command.code);
        }
    }
}

TEST(PageFactory, ATemplateIsServedByOneClassAndAClassByOneTemplate) {
    std::map<int, std::type_index> classOfTemplate;
    std::map<std::type_index, int> templateOfClass;
    for (int i = 0; i < res::kCommandCount; ++i) {
        const std::unique_ptr<CCommandPage> page = CreatePage(i);
        ASSERT_NE(page, nullptr);
        const CCommandPage& made = *page;
        const std::type_index pageClass = typeid(made);
        const int templateId = res::kCommands[i].templateId;
        // emplace keeps an entry that is already there and returns it, so each later command is
        // compared with the first one seen for its template. The second map checks the reverse
        // direction.
        EXPECT_EQ(classOfTemplate.emplace(templateId, pageClass).first->second, pageClass) << i;
        EXPECT_EQ(templateOfClass.emplace(pageClass, templateId).first->second, templateId) << i;
    }
}

TEST(PageFactory, NoPageOutsideTheList) {
    EXPECT_EQ(CreatePage(-1), nullptr);
    // The count itself is the first index past the end.
    EXPECT_EQ(CreatePage(res::kCommandCount), nullptr);
}

TEST(PageFactory, NoPageClassForATemplateThatIsNoPage) {
    EXPECT_EQ(CreatePageFor(res::main_window::kTemplate), nullptr);
    EXPECT_EQ(CreatePageFor(res::about_box::kTemplate), nullptr);
}

}  // namespace
