#include "pages/line_page.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "toolkit/number_text.h"

namespace {

// Every list gets a selection at initialisation; none at all reads as the first entry.
int SelectedIndex(const toolkit::ComboBox& list) { return std::max(list.GetCurSel(), 0); }

std::string Character(int base, int index) { return std::string(1, static_cast<char>(base + index)); }

std::string WriteList(const toolkit::ComboBox& list, Writes writes) {
    const int index = SelectedIndex(list);
    switch (writes) {
        case Writes::IndexPlus0: return Character('0', index);
        case Writes::IndexPlus1: return Character('1', index);
        case Writes::IndexPlusA: return Character('A', index);
        case Writes::IndexDecimal: return std::to_string(index);
        case Writes::EntryFirstChar: return list.GetLBText(index).substr(0, 1);
        default: return {};
    }
}

int Low(const toolkit::UpDown& spin) { return std::min(spin.Lower(), spin.Upper()); }
int High(const toolkit::UpDown& spin) { return std::max(spin.Lower(), spin.Upper()); }

// The 16-bit request taken as a signed 32-bit number: an entry the spin
// refuses carries the error flag in the high half, so it lies above the
// range and goes out as its top.
int ClampedRequest16(toolkit::UpDown& spin) {
    return std::clamp(static_cast<int32_t>(spin.GetPos()), Low(spin), High(spin));
}

// The position; a number in the box beyond the range goes out clamped into
// it. A box without a number (emptied) sends the last valid position, as
// the spin keeps it.
int PositionOrClampedNumber(toolkit::UpDown& spin) {
    bool refused = false;
    const int position = spin.GetPos32(&refused);
    const toolkit::Edit* box = spin.GetBuddy();
    if (!refused || box == nullptr) return position;
    const std::optional<int> typed = toolkit::ParseGrouped(box->GetWindowText(), toolkit::ThousandsSeparator());
    return typed ? std::clamp(*typed, Low(spin), High(spin)) : position;
}

std::string WriteSpin(toolkit::UpDown& spin, Writes writes) {
    switch (writes) {
        case Writes::Position: return std::to_string(spin.GetPos32());
        case Writes::Gain: return GainText(spin.GetPos32());
        case Writes::ClampedRequest16: return std::to_string(ClampedRequest16(spin));
        case Writes::PositionOrClampedNumber: return std::to_string(PositionOrClampedNumber(spin));
        default: return {};
    }
}

bool ReadsList(Writes writes) {
    switch (writes) {
        case Writes::IndexPlus0:
        case Writes::IndexPlus1:
        case Writes::IndexPlusA:
        case Writes::IndexDecimal:
        case Writes::EntryFirstChar: return true;
        default: return false;
    }
}

std::string WriteValue(const toolkit::Dialog& page, const LineField& field) {
    if (ReadsList(field.writes)) {
        const auto* list = page.Item<toolkit::ComboBox>(field.control);
        return list != nullptr ? WriteList(*list, field.writes) : std::string();
    }
    auto* spin = page.Item<toolkit::UpDown>(field.control);
    return spin != nullptr ? WriteSpin(*spin, field.writes) : std::string();
}

bool Applies(const toolkit::Dialog& page, const OnlyWhen& when) {
    if (when.list == 0) return true;
    const auto* list = page.Item<toolkit::ComboBox>(when.list);
    return list != nullptr && (SelectedIndex(*list) == 0) == when.firstEntry;
}

}  // namespace

std::string GainText(int position) {
    // p / 8192 in hundred-millionths is p * 390625 / 32, exactly; adding 16
    // before the division rounds an exact half up, where printf's "%.8f"
    // would round it to even.
    const auto p = static_cast<uint64_t>(std::clamp(position, 0, 65535));
    const uint64_t scaled = (p * 390625u + 16u) / 32u;
    char text[24];
    std::snprintf(text, sizeof text, "%u.%08u", static_cast<unsigned>(scaled / 100000000u),
                  static_cast<unsigned>(scaled % 100000000u));
    return text;
}

std::string WriteFields(const toolkit::Dialog& page, std::span<const LineField> fields, bool set) {
    std::string line;
    for (const LineField& field : fields) {
        if ((field.sent == SentIn::SetOnly && !set) || !Applies(page, field.when)) continue;
        line += field.before;
        line += WriteValue(page, field);
        line += field.after;
    }
    return line;
}

std::string CLinePage::CodeAndFields(bool set) const {
    std::string line(CommandCode());
    return line + WriteFields(*this, m_fields, set);
}

std::vector<int> CLinePage::ReqKeyLists() const {
    std::vector<int> lists;
    for (const LineField& field : m_fields) {
        const bool alwaysSent = field.sent == SentIn::Both && field.when.list == 0;
        if (alwaysSent && ReadsList(field.writes)) lists.push_back(field.control);
    }
    return lists;
}

std::optional<std::string> CLinePage::ReadsOtherwise(int control) {
    for (const LineField& field : m_fields) {
        auto* spin = Item<toolkit::UpDown>(field.control);
        if (spin == nullptr || spin->GetBuddy() == nullptr || spin->GetBuddy()->Id() != control) continue;
        const std::optional<int> typed =
            toolkit::ParseGrouped(spin->GetBuddy()->GetWindowText(), toolkit::ThousandsSeparator());
        // The number the line carries, before any scaling to its text.
        const std::string reading = WriteSpin(*spin, field.writes == Writes::Gain ? Writes::Position : field.writes);
        if (typed && std::to_string(*typed) == reading) return std::nullopt;
        return reading;
    }
    return std::nullopt;
}

void CLinePage::Execute() {
    const protocol::Addressing a = ReadAddressing();
    RunCycle(protocol::CommandLine(a, CodeAndFields(protocol::IsSet(a.modeMark))));
}
