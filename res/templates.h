#pragma once
// The dialog templates of the program, as data: every window and page is
// built from one of these, and no other file repeats a place, a size or a
// label of a control.
//
// Places and sizes are dialog units of the template's font. Texts are UTF-8.
#include <cstdint>
#include <span>
#include <string_view>

namespace res {

enum class ControlKind {
    DropDownList,   // combo box that only picks from its entries
    Edit,           // single-line edit
    MultiLineEdit,  // the log pane
    UpDown,         // up-down arrows bound to a buddy edit
    PushButton,
    DefaultPushButton,
    Static,         // text label
    BlackFrame,     // static black frame (the main window's page frame)
    Icon,           // static icon
};

// Styles and states a template gives a control.
enum Style : uint32_t {
    kDisabled = 1u << 0,
    kHidden = 1u << 1,
    kTabStop = 1u << 2,
    kBorder = 1u << 3,
    kVScroll = 1u << 4,
    kHScroll = 1u << 5,
    kAutoHScroll = 1u << 6,
    kDigitsOnly = 1u << 7,
    kWantReturn = 1u << 8,
    kNoHideSel = 1u << 9,
    kReadOnly = 1u << 10,
    kAutoBuddy = 1u << 11,      // up-down: takes the control before it as its buddy
    kAlignRight = 1u << 12,     // up-down: sits against its buddy's right edge
    kArrowKeys = 1u << 13,      // up-down: answers the arrow keys
    kSetBuddyInt = 1u << 14,    // up-down: writes its position into the buddy
    kNoThousands = 1u << 15,    // up-down: no thousands separator
};

struct Rect {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

inline constexpr int kNoId = -1;  // statics without a control number

struct ControlTemplate {
    int id = kNoId;
    ControlKind kind = ControlKind::Static;
    std::string_view text;
    Rect rect;
    uint32_t style = 0;
    int textLimit = 0;  // 0: none
};

enum class DialogKind {
    Popup,  // top-level, caption, system menu, modal frame
    Child,  // a page inside the main window: no caption, control parent
};

struct DialogTemplate {
    int id = 0;
    DialogKind kind = DialogKind::Child;
    std::string_view caption;
    std::string_view fontName;
    int fontPoints = 8;
    Rect rect;  // x, y and size in dialog units
    std::span<const ControlTemplate> controls;
};

// The template of that number, or nullptr.
const DialogTemplate* FindTemplate(int id);
// Every template, in number order.
std::span<const DialogTemplate* const> AllTemplates();

// String resources (101: the About entry of the system menu); empty when unknown.
std::string_view LoadString(int id);

}  // namespace res
