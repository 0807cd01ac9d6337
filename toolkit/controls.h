#pragma once
// The control models of the dialog layer. Each holds the state and the
// behaviour the pages rely on; a front end renders them and feeds the
// operator's actions back through the same operations (the "ByUser" ones
// stand for what the operator does, the others for what the program does).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "res/templates.h"

namespace toolkit {

class Control {
public:
    explicit Control(const res::ControlTemplate& t);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int Id() const { return m_template.id; }
    res::ControlKind Kind() const { return m_template.kind; }
    const res::ControlTemplate& Template() const { return m_template; }
    bool HasStyle(uint32_t style) const { return (m_template.style & style) != 0; }

    bool IsEnabled() const { return m_enabled; }
    void EnableWindow(bool enabled);
    bool IsVisible() const { return m_visible; }
    void ShowWindow(bool visible);

    // The front end's listener: called after the program changed the model.
    void SetListener(std::function<void()> listener) { m_listener = std::move(listener); }

protected:
    void Changed() const;

private:
    const res::ControlTemplate& m_template;
    bool m_enabled;
    bool m_visible;
    std::function<void()> m_listener;
};

class Static : public Control {
public:
    explicit Static(const res::ControlTemplate& t) : Control(t), m_text(t.text) {}
    const std::string& Text() const { return m_text; }
    void SetWindowText(std::string_view text);

private:
    std::string m_text;
};

class Button : public Control {
public:
    explicit Button(const res::ControlTemplate& t) : Control(t) {}
    void OnClicked(std::function<void()> handler) { m_handler = std::move(handler); }
    // A click: runs the handler when the button is enabled and visible.
    void ClickByUser();

private:
    std::function<void()> m_handler;
};

class ComboBox : public Control {
public:
    explicit ComboBox(const res::ControlTemplate& t) : Control(t) {}
    int AddString(std::string_view entry);
    void ResetContent();
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    int GetCurSel() const { return m_selection; }  // -1: none
    bool SetCurSel(int index);                     // -1 clears; false for an index out of range
    std::string GetLBText(int index) const;
    std::string SelectedText() const { return GetLBText(m_selection); }
    const std::vector<std::string>& Entries() const { return m_entries; }
    int FindExact(std::string_view entry) const;

    // The operator picks an entry: the selection changes and the
    // selection-change handler runs.
    bool SelectByUser(int index);
    void OnSelChange(std::function<void()> handler) { m_selChange = std::move(handler); }

private:
    std::vector<std::string> m_entries;
    int m_selection = -1;
    std::function<void()> m_selChange;
};

class Edit : public Control {
public:
    explicit Edit(const res::ControlTemplate& t);
    const std::string& GetWindowText() const { return m_text; }
    // The program sets the text: no limit, no digit filter.
    void SetWindowText(std::string_view text);
    void SetLimitText(int characters) { m_limit = characters; }
    int LimitText() const { return m_limit; }  // 0: no limit
    bool DigitsOnly() const { return HasStyle(res::kDigitsOnly); }
    // The operator replaces the text by typing: a digits-only edit refuses
    // any other character put in (false, text unchanged); beyond the limit
    // the characters are not taken.
    bool TypeByUser(std::string_view text);

private:
    std::string m_text;
    int m_limit = 0;
};

// The multi-line log pane: read-only for the operator, limited in length,
// appended to by the program only.
class LogPane : public Control {
public:
    explicit LogPane(const res::ControlTemplate& t) : Control(t) {}
    void SetLimitText(int characters) { m_limit = characters; }
    int LimitText() const { return m_limit; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool IsReadOnly() const { return m_readOnly; }

    // Appends `bytes` (CP932; our own texts are ASCII) and a line end,
    // first removing as many of the oldest characters as the new text needs
    // to fit within the limit.
    void AppendLog(std::string_view bytes);
    void Clear();
    // The whole text as UTF-8, line ends as CR LF; its length in characters.
    std::string Text() const;
    size_t Length() const { return m_text.size(); }
    // Sets the text directly (for tests and front ends), characters from UTF-8.
    void SetWindowText(std::string_view utf8);

    // Sees each appended text as the page gave it (the console front end).
    void OnAppend(std::function<void(std::string_view bytes)> handler) { m_onAppend = std::move(handler); }

private:
    std::u32string m_text;
    int m_limit = 0;
    bool m_readOnly = false;
    std::function<void(std::string_view)> m_onAppend;
};

// An up-down control with a buddy edit. Its position lives in a 32-bit
// range; with the set-buddy-int style it writes the position into the
// buddy, grouped unless the no-thousands style is set, and when asked for
// its position it reads the buddy back first.
class UpDown : public Control {
public:
    explicit UpDown(const res::ControlTemplate& t) : Control(t) {}
    void SetBuddy(Edit* buddy);
    Edit* GetBuddy() const { return m_buddy; }
    void SetRange32(int lower, int upper);
    void SetRange(int16_t lower, int16_t upper) { SetRange32(lower, upper); }
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    // Clamps into the range and writes the buddy.
    void SetPos32(int position);
    // The position after reading the buddy: a text that is not a number, or
    // one outside the range, keeps the last valid position and sets *error.
    int GetPos32(bool* error = nullptr);
    // The 16-bit request: the position in the low half, 1 in the high half
    // when the buddy's text was refused.
    uint32_t GetPos();
    // An arrow pressed `steps` times (negative: down), within the range.
    void StepByUser(int steps);
    std::string BuddyText(int position) const;

private:
    void SyncFromBuddy(bool* error);

    Edit* m_buddy = nullptr;
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
};

}  // namespace toolkit
