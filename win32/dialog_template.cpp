/*
 * Translates a dialog description from res into the in-memory template that Windows creates
 * dialogs from. BuildDialogTemplate writes the header and then one item per control, all through a
 * TemplateWriter that collects 16-bit words. The system reads the result strictly in sequence, so
 * the order of the writes is the format: a field left out or swapped shifts everything after it.
 * Style flags are mapped one by one to the system's own bits on the way.
 */
#include "win32/dialog_template.h"

#include <string>

#include "platform/text.h"
#include "win32/windows_api.h"

namespace win32 {
namespace {

// The predefined window classes by their atoms, as a resource compiler
// writes them into a template.
constexpr uint16_t kButtonAtom = 0x0080;
constexpr uint16_t kEditAtom = 0x0081;
constexpr uint16_t kStaticAtom = 0x0082;
constexpr uint16_t kComboBoxAtom = 0x0085;
// In a class or title field, a first word of 0xFFFF tells the system that a number follows instead
// of text.
constexpr uint16_t kOrdinalMark = 0xFFFF;

class TemplateWriter {
public:
    void Word(uint16_t value) { m_words.push_back(value); }
    // Negative values keep their 16-bit two's complement form: -1 is written as 0xFFFF.
    void Short(int value) { Word(static_cast<uint16_t>(static_cast<int16_t>(value))); }
    // Low word first, as a little-endian reader expects: 0x50010000 goes out as 0x0000, then
    // 0x5001.
    void Dword(uint32_t value) {
        Word(static_cast<uint16_t>(value & 0xFFFFu));
        Word(static_cast<uint16_t>(value >> 16));
    }
    // A text as the template holds it: wide characters and a closing zero.
    void Text(std::string_view utf8) {
        // wchar_t is 16 bits wide on Windows, so the cast loses nothing and a surrogate pair
        // simply takes two words. An empty text leaves just the closing zero.
        for (wchar_t c : platform::Utf8ToWide(utf8)) Word(static_cast<uint16_t>(c));
        Word(0);
    }
    void Ordinal(uint16_t value) {
        Word(kOrdinalMark);
        Word(value);
    }
    // Texts of varying length can leave an odd number of words; one zero word then brings the next
    // item to a 4-byte boundary, counted from the start of the template.
    void AlignToDword() {
        if (m_words.size() % 2 != 0) Word(0);
    }
    void Rect(const res::Rect& rect) {
        Short(rect.x);
        Short(rect.y);
        Short(rect.cx);
        Short(rect.cy);
    }
    // Moves the words out, so this is the last call on a writer.
    std::vector<uint16_t> Take() { return std::move(m_words); }

private:
    std::vector<uint16_t> m_words;
};

// Both styles need DS_SETFONT because BuildDialogTemplate writes a font size and name in every
// case; without the bit the system would take those words for the first control. DS_CONTROL lets
// the Tab key move between a child page and the dialog around it.
uint32_t DialogStyle(const res::DialogTemplate& dialog) {
    if (dialog.kind == res::DialogKind::Child) return WS_CHILD | DS_CONTROL | DS_SETFONT;
    return WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
}

// Styles the template's flags stand for, whatever the kind of control.
uint32_t CommonStyle(const res::ControlTemplate& control) {
    uint32_t style = WS_CHILD;
    // The one inverted flag: a control is visible unless the template says hidden.
    if ((control.style & res::kHidden) == 0) style |= WS_VISIBLE;
    if ((control.style & res::kDisabled) != 0) style |= WS_DISABLED;
    if ((control.style & res::kTabStop) != 0) style |= WS_TABSTOP;
    if ((control.style & res::kBorder) != 0) style |= WS_BORDER;
    if ((control.style & res::kVScroll) != 0) style |= WS_VSCROLL;
    if ((control.style & res::kHScroll) != 0) style |= WS_HSCROLL;
    return style;
}

uint32_t EditStyle(const res::ControlTemplate& control) {
    uint32_t style = ES_LEFT;
    if (control.kind == res::ControlKind::MultiLineEdit) style |= ES_MULTILINE;
    if ((control.style & res::kAutoHScroll) != 0) style |= ES_AUTOHSCROLL;
    if ((control.style & res::kDigitsOnly) != 0) style |= ES_NUMBER;
    if ((control.style & res::kWantReturn) != 0) style |= ES_WANTRETURN;
    if ((control.style & res::kNoHideSel) != 0) style |= ES_NOHIDESEL;
    if ((control.style & res::kReadOnly) != 0) style |= ES_READONLY;
    return style;
}

uint32_t UpDownStyle(const res::ControlTemplate& control) {
    uint32_t style = 0;
    // UDS_AUTOBUDDY picks the preceding window in z-order as the buddy, so such an up-down relies
    // on its place in the control list.
    if ((control.style & res::kAutoBuddy) != 0) style |= UDS_AUTOBUDDY;
    if ((control.style & res::kAlignRight) != 0) style |= UDS_ALIGNRIGHT;
    if ((control.style & res::kArrowKeys) != 0) style |= UDS_ARROWKEYS;
    if ((control.style & res::kSetBuddyInt) != 0) style |= UDS_SETBUDDYINT;
    if ((control.style & res::kNoThousands) != 0) style |= UDS_NOTHOUSANDS;
    return style;
}

uint32_t KindStyle(const res::ControlTemplate& control) {
    switch (control.kind) {
        case res::ControlKind::DropDownList: return CBS_DROPDOWNLIST;
        case res::ControlKind::Edit:
        case res::ControlKind::MultiLineEdit: return EditStyle(control);
        case res::ControlKind::UpDown: return UpDownStyle(control);
        case res::ControlKind::PushButton: return BS_PUSHBUTTON;
        case res::ControlKind::DefaultPushButton: return BS_DEFPUSHBUTTON;
        case res::ControlKind::Static: return SS_LEFT;
        case res::ControlKind::BlackFrame: return SS_BLACKFRAME;
        case res::ControlKind::Icon: return SS_ICON;
    }
    // Reached only by a value that no case names; SS_LEFT is 0, so it adds no bits.
    return SS_LEFT;
}

void WriteClass(TemplateWriter& out, res::ControlKind kind) {
    switch (kind) {
        case res::ControlKind::DropDownList: return out.Ordinal(kComboBoxAtom);
        case res::ControlKind::Edit:
        case res::ControlKind::MultiLineEdit: return out.Ordinal(kEditAtom);
        // The up-down comes from the common controls library and has no predefined atom, so it
        // goes by name. That class must be registered before the dialog is created, or creation
        // fails.
        case res::ControlKind::UpDown: return out.Text("msctls_updown32");  // UPDOWN_CLASS
        case res::ControlKind::PushButton:
        case res::ControlKind::DefaultPushButton: return out.Ordinal(kButtonAtom);
        case res::ControlKind::Static:
        case res::ControlKind::BlackFrame:
        case res::ControlKind::Icon: return out.Ordinal(kStaticAtom);
    }
}

void WriteControl(TemplateWriter& out, const res::ControlTemplate& control) {
    // Each item has to start on a 4-byte boundary. The padding comes before the item, so none is
    // left after the last one.
    out.AlignToDword();
    out.Dword(ControlStyle(control));
    out.Dword(0);  // extended style
    out.Rect(control.rect);
    out.Word(static_cast<uint16_t>(control.id));  // kNoId: 0xFFFF, the number of unnumbered statics
    WriteClass(out, control.kind);
    // The icon control's text names an icon resource; the program icon is
    // made from res/ at run time and given to the control once it exists.
    out.Text(control.kind == res::ControlKind::Icon ? std::string_view{} : control.text);
    out.Word(0);  // no creation data
}

}  // namespace

// The two halves do not collide: window styles shared by all classes sit in the high word,
// class-specific ones in the low word. Low bits only have meaning together with the class, 0x0004
// being ES_MULTILINE for an edit but UDS_ALIGNRIGHT for an up-down, which is why KindStyle selects
// by kind.
uint32_t ControlStyle(const res::ControlTemplate& control) { return CommonStyle(control) | KindStyle(control); }

std::vector<uint16_t> BuildDialogTemplate(const res::DialogTemplate& dialog) {
    TemplateWriter out;
    out.Dword(DialogStyle(dialog));
    out.Dword(0);  // extended style
    // Must match the number of items written by the loop below, since the system reads exactly
    // this many.
    out.Word(static_cast<uint16_t>(dialog.controls.size()));
    out.Rect(dialog.rect);
    out.Word(0);  // no menu
    out.Word(0);  // the dialog class
    out.Text(dialog.caption);
    // Point size, then face name: the pair that DS_SETFONT announces, placed between the caption
    // and the first item.
    out.Word(static_cast<uint16_t>(dialog.fontPoints));
    out.Text(dialog.fontName);
    // The order of the list becomes the order in which the controls are created, and with it the
    // tab order.
    for (const res::ControlTemplate& control : dialog.controls) WriteControl(out, control);
    return out.Take();
}

}  // namespace win32
