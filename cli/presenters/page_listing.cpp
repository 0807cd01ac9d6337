#include "cli/presenters/page_listing.h"

#include <memory>
#include <optional>

#include "app/catalogue.h"
#include "pages/line_page.h"
#include "res/commands.h"
#include "res/templates.h"

namespace {

// The distance between two lines of a page's labels, in dialog units.
constexpr int kLineHeight = 12;

bool IsLabel(const res::ControlTemplate& c) {
    return c.id == res::kNoId && c.kind == res::ControlKind::Static && !c.text.empty();
}

// The label on the line at `y` nearest to the left of `x`.
const res::ControlTemplate* LeftOnLine(const res::DialogTemplate& t, int x, int y) {
    const res::ControlTemplate* found = nullptr;
    for (const res::ControlTemplate& c : t.controls) {
        if (IsLabel(c) && c.rect.y == y && c.rect.x < x && (found == nullptr || c.rect.x > found->rect.x)) found = &c;
    }
    return found;
}

// The label at most one line above (x, y) and not to its right, the nearest first.
const res::ControlTemplate* Above(const res::DialogTemplate& t, int x, int y) {
    const res::ControlTemplate* found = nullptr;
    for (const res::ControlTemplate& c : t.controls) {
        if (!IsLabel(c) || c.rect.y >= y || c.rect.y < y - kLineHeight || c.rect.x > x) continue;
        if (found == nullptr || c.rect.y > found->rect.y || (c.rect.y == found->rect.y && c.rect.x > found->rect.x)) {
            found = &c;
        }
    }
    return found;
}

std::string Quoted(std::string_view text) {
    std::string quoted;  // appended: GCC 12 at -O3 warns of an overlap in a chain of +
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

std::string Entries(const toolkit::ComboBox& list) {
    std::string text;
    for (const std::string& entry : list.Entries()) {
        if (!text.empty()) text += ' ';
        text += Quoted(entry);
    }
    return text;
}

std::string EditRule(const toolkit::Edit& edit) {
    std::string text = edit.DigitsOnly() ? "digits" : "any text";
    if (edit.LimitText() > 0) text += ", at most " + std::to_string(edit.LimitText()) + " characters";
    return text;
}

std::string Range(const toolkit::UpDown& spin) {
    std::string text = std::to_string(spin.Lower()) + ".." + std::to_string(spin.Upper());
    if (spin.GetBuddy() != nullptr) text += ", buddy " + std::to_string(spin.GetBuddy()->Id());
    return text;
}

const LineField* FieldOf(const CLinePage& page, int control) {
    for (const LineField& field : page.Fields()) {
        if (field.control == control) return &field;
    }
    return nullptr;
}

std::string Modes(const CCommandPage& page, const LineField& field) {
    std::string text = field.sent == SentIn::Both ? "Set, Req" : "Set";
    if (field.when.list != 0) {
        const auto* list = page.Item<toolkit::ComboBox>(field.when.list);
        text += ", when " + std::to_string(field.when.list) + (field.when.firstEntry ? " shows " : " does not show ") +
                Quoted(list != nullptr ? list->GetLBText(0) : std::string());
    }
    return text;
}

// Which modes send the control: from the page's line table, a buddy
// through its up-down. Pages that build their line otherwise (blocks,
// flash, registers, debug) leave it open.
std::string ModesThatSend(const CCommandPage& page, const toolkit::Control& control) {
    const auto* linePage = dynamic_cast<const CLinePage*>(&page);
    if (linePage == nullptr) return {};
    if (const LineField* field = FieldOf(*linePage, control.Id())) return Modes(page, *field);
    for (const auto& other : page.Controls()) {
        const auto* spin = dynamic_cast<const toolkit::UpDown*>(other.get());
        if (spin == nullptr || spin->GetBuddy() != &control) continue;
        if (const LineField* field = FieldOf(*linePage, spin->Id())) {
            return Modes(page, *field) + ", through " + std::to_string(spin->Id());
        }
    }
    return "not sent";
}

struct Row {
    std::string kind;
    std::string label;
    std::string entriesOrRange;
    std::string start;
};

// Lists, edits and up-downs: what --set can set. Nothing for other controls.
std::optional<Row> Describe(const CCommandPage& page, toolkit::Control& control) {
    const int templateId = page.TemplateId();
    if (const auto* list = dynamic_cast<const toolkit::ComboBox*>(&control)) {
        return Row{"list", TemplateLabel(templateId, control.Id()), Entries(*list), Quoted(list->SelectedText())};
    }
    if (const auto* edit = dynamic_cast<const toolkit::Edit*>(&control)) {
        return Row{"edit", TemplateLabel(templateId, control.Id()), EditRule(*edit), Quoted(edit->GetWindowText())};
    }
    if (auto* spin = dynamic_cast<toolkit::UpDown*>(&control)) {
        // An up-down has no label of its own: its buddy's is the one beside it.
        const std::string label = spin->GetBuddy() != nullptr ? TemplateLabel(templateId, spin->GetBuddy()->Id()) : "";
        return Row{"up-down", label, Range(*spin), std::to_string(spin->GetPos32())};
    }
    return std::nullopt;
}

// The command's code, or "debug" for the page that sends a typed line.
std::string_view CodeName(const res::Command& command) { return command.code.empty() ? "debug" : command.code; }

}  // namespace

std::string TemplateLabel(int templateId, int controlId) {
    const res::DialogTemplate* t = res::FindTemplate(templateId);
    if (t == nullptr) return {};
    for (const res::ControlTemplate& control : t->controls) {
        if (control.id != controlId) continue;
        if (const res::ControlTemplate* beside = LeftOnLine(*t, control.rect.x, control.rect.y)) {
            const res::ControlTemplate* heading = LeftOnLine(*t, beside->rect.x, beside->rect.y - kLineHeight);
            return heading != nullptr ? std::string(heading->text) + " " + std::string(beside->text)
                                      : std::string(beside->text);
        }
        const res::ControlTemplate* above = Above(*t, control.rect.x, control.rect.y);
        return above != nullptr ? std::string(above->text) : std::string();
    }
    return {};
}

void ListCommands(std::ostream& out) {
    for (int i = 0; i < res::kCommandCount; ++i) {
        out << i << '\t' << CodeName(res::kCommands[i]) << '\t' << res::kCommands[i].label << '\n';
    }
}

void ListControls(std::ostream& out, int index) {
    const res::Command& command = res::kCommands[index];
    const std::unique_ptr<CCommandPage> page = CreatePage(index);
    page->Create(nullptr);
    out << "# " << index << ' ' << CodeName(command) << ' ' << command.label << '\n'
        << "control\tkind\tlabel\tentries or range\tstart\tsent in\n";
    for (const auto& control : page->Controls()) {
        const std::optional<Row> row = Describe(*page, *control);
        if (!row) continue;
        out << control->Id() << '\t' << row->kind << '\t' << row->label << '\t' << row->entriesOrRange << '\t'
            << row->start << '\t' << ModesThatSend(*page, *control) << '\n';
    }
}
