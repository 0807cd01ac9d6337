/*
 * Implements the control models: operations store the new state, then call Changed, which runs the
 * front end's listener if one is set. The ByUser operations first check what the operator may do,
 * and those of buttons and combo boxes also run the page's handler. Edits keep UTF-8 but measure
 * their limit in decoded characters; the log pane stores decoded characters. An up-down keeps its
 * own position and reads its buddy edit again before reporting or stepping.
 */
#include "toolkit/controls.h"

#include <algorithm>

#include "platform/text.h"
#include "toolkit/number_text.h"

namespace toolkit {

// Keeps a reference to the template, not a copy, so the template must outlive the control.
Control::Control(const res::ControlTemplate& t)
    : m_template(t), m_enabled((t.style & res::kDisabled) == 0), m_visible((t.style & res::kHidden) == 0) {}

void Control::EnableWindow(bool enabled) {
    m_enabled = enabled;
    Changed();
}

void Control::ShowWindow(bool visible) {
    m_visible = visible;
    Changed();
}

void Control::Changed() const {
    if (m_listener) m_listener();
}

// ---------------------------------------------------------------- static, button

void Static::SetWindowText(std::string_view text) {
    m_text = text;
    Changed();
}

void Button::ClickByUser() {
    if (IsEnabled() && IsVisible() && m_handler) m_handler();
}

// ---------------------------------------------------------------- combo box

int ComboBox::AddString(std::string_view entry) {
    m_entries.emplace_back(entry);
    Changed();
    return GetCount() - 1;
}

void ComboBox::ResetContent() {
    m_entries.clear();
    m_selection = -1;
    Changed();
}

bool ComboBox::SetCurSel(int index) {
    // A bad index also drops the current selection; -1 takes the path below and counts as success.
    if (index < -1 || index >= GetCount()) {
        m_selection = -1;
        Changed();
        return false;
    }
    m_selection = index;
    Changed();
    return true;
}

std::string ComboBox::GetLBText(int index) const {
    if (index < 0 || index >= GetCount()) return {};
    return m_entries[static_cast<size_t>(index)];
}

int ComboBox::FindExact(std::string_view entry) const {
    const auto it = std::find(m_entries.begin(), m_entries.end(), entry);
    return it == m_entries.end() ? -1 : static_cast<int>(it - m_entries.begin());
}

// Unlike SetCurSel, a bad index leaves the selection alone. The handler runs after the selection
// is stored, so it reads the new entry, and it runs even when the same entry is picked again.
bool ComboBox::SelectByUser(int index) {
    if (!IsEnabled() || index < 0 || index >= GetCount()) return false;
    m_selection = index;
    Changed();
    if (m_selChange) m_selChange();
    return true;
}

// ---------------------------------------------------------------- edit

Edit::Edit(const res::ControlTemplate& t) : Control(t), m_text(t.text), m_limit(t.textLimit) {}

void Edit::SetWindowText(std::string_view text) {
    m_text = text;
    Changed();
}

namespace {

// What an edit of `before` into `after` put in: `after` without the part it
// shares with `before` at its start and at its end.
std::u32string_view Inserted(std::u32string_view before, std::u32string_view after) {
    size_t start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start]) ++start;
    size_t end = 0;
    // Subtracting start keeps the shared end from overlapping the shared start: "11" to "111"
    // shares two characters at the start and none at the end, leaving "1" as inserted.
    while (end < before.size() - start && end < after.size() - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end]) {
        ++end;
    }
    return after.substr(start, after.size() - start - end);
}

}  // namespace

bool Edit::TypeByUser(std::string_view text) {
    if (!IsEnabled()) return false;
    std::u32string typed = platform::Utf8ToU32(text);
    // Digits only holds what the operator puts in; the separators an up-down
    // wrote ("4,095") may stay while the operator deletes a digit.
    const std::u32string inserted(Inserted(platform::Utf8ToU32(m_text), typed));
    if (DigitsOnly() && std::any_of(inserted.begin(), inserted.end(), [](char32_t c) { return c < '0' || c > '9'; })) {
        return false;
    }
    // Cutting decoded characters cannot split a UTF-8 sequence. It comes after the digit check, so
    // a non-digit beyond the limit still refuses the whole edit.
    if (m_limit > 0 && typed.size() > static_cast<size_t>(m_limit)) typed.resize(static_cast<size_t>(m_limit));
    m_text = platform::U32ToUtf8(typed);
    Changed();
    return true;
}

// ---------------------------------------------------------------- log pane

void LogPane::AppendLog(std::string_view bytes) {
    const std::u32string text = platform::Cp932ToU32(bytes);
    const size_t current = m_text.size();
    // The two extra characters are the CR LF put before the text.
    const size_t needed = text.size() + 2;
    const size_t limit = m_limit > 0 ? static_cast<size_t>(m_limit) : SIZE_MAX;
    // The oldest characters go, by count alone (the cut may fall inside a line).
    if (limit != SIZE_MAX && current + needed > limit) {
        // With a limit of 100, 95 characters held and 10 arriving, 95 + 12 - 100 = 7 go, leaving
        // exactly 100 after the append. A text longer than the limit empties the pane first.
        m_text.erase(0, std::min(current, current + needed - limit));
    }
    m_text += U"\r\n";
    m_text += text;
    Changed();
    // The handler gets the original bytes, not the decoded text.
    if (m_onAppend) m_onAppend(bytes);
}

void LogPane::Clear() {
    m_text.clear();
    Changed();
}

std::string LogPane::Text() const { return platform::U32ToUtf8(m_text); }

void LogPane::SetWindowText(std::string_view utf8) {
    m_text = platform::Utf8ToU32(utf8);
    Changed();
}

// ---------------------------------------------------------------- up-down

void UpDown::SetBuddy(Edit* buddy) {
    m_buddy = buddy;
    Changed();
}

void UpDown::SetRange32(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    Changed();
}

std::string UpDown::BuddyText(int position) const {
    return HasStyle(res::kNoThousands) ? std::to_string(position) : FormatGrouped(position, ThousandsSeparator());
}

void UpDown::SetPos32(int position) {
    // The bounds are ordered first because a range may be set with lower above upper, and
    // std::clamp requires them in order.
    m_position = std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    // The program's setter is used because the operator's digit filter would refuse the separator
    // in "4,095".
    if (m_buddy != nullptr && HasStyle(res::kSetBuddyInt)) m_buddy->SetWindowText(BuddyText(m_position));
    Changed();
}

// Adopts the buddy's number only if it parses and lies in the range, both ends included. The
// buddy's text is not rewritten on refusal; without a buddy or the style, the stored position
// stands and no error is reported.
void UpDown::SyncFromBuddy(bool* error) {
    bool refused = false;
    if (m_buddy != nullptr && HasStyle(res::kSetBuddyInt)) {
        const std::optional<int> typed = ParseGrouped(m_buddy->GetWindowText(), ThousandsSeparator());
        const int low = std::min(m_lower, m_upper);
        const int high = std::max(m_lower, m_upper);
        if (typed && *typed >= low && *typed <= high) {
            m_position = *typed;
        } else {
            refused = true;  // the last valid position stays
        }
    }
    if (error != nullptr) *error = refused;
}

int UpDown::GetPos32(bool* error) {
    SyncFromBuddy(error);
    return m_position;
}

uint32_t UpDown::GetPos() {
    bool error = false;
    SyncFromBuddy(&error);
    // Only the low 16 bits survive: 70000 comes back as 4464, and -1 as 0xFFFF.
    return (static_cast<uint32_t>(m_position) & 0xFFFFu) | (error ? 0x10000u : 0u);
}

void UpDown::StepByUser(int steps) {
    if (!IsEnabled()) return;
    // Steps start from what was typed: "50" and one step up give 51. A refused text is overwritten
    // from the last valid position.
    SyncFromBuddy(nullptr);
    // The sum is 64-bit because position plus steps could overflow an int before the clamp.
    const int64_t wanted = static_cast<int64_t>(m_position) + steps;
    SetPos32(static_cast<int>(std::clamp<int64_t>(wanted, INT32_MIN, INT32_MAX)));
}

}  // namespace toolkit
