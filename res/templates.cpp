// Every dialog template of the program: the About box (100), the main window
// (102), the port choice (129) and the 25 command pages (130 to 154).
//
// Controls are listed in template order, which is also the tab order: the
// numbered controls first, then the static labels. Up-down controls that take
// their buddy by themselves follow their edit directly. Templates and
// controls are numbered by their names in res/control_ids.h.
#include "res/templates.h"

#include <algorithm>
#include <array>

#include "res/control_ids.h"

namespace res {
namespace {

constexpr std::string_view kPageFont = "MS Shell Dlg";
constexpr int kPageFontPoints = 8;
constexpr int kPageWidth = 316;

// Every list is a drop-down list with a vertical scroll bar and a tab stop;
// every edit and push button is a tab stop.
constexpr uint32_t kListStyle = kVScroll | kTabStop;
constexpr uint32_t kEditStyle = kBorder | kAutoHScroll | kTabStop;
constexpr uint32_t kButtonStyle = kTabStop;
// An up-down that writes its position into its buddy and answers the arrow keys.
constexpr uint32_t kSpinStyle = kArrowKeys | kSetBuddyInt;

// Width of a one-line label in dialog units: 4 per half-width character
// (ASCII and half-width katakana), 8 per full-width one.
constexpr int LabelWidth(std::string_view utf8) {
    int width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        std::size_t length = 1;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F;
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F;
            length = 3;
        } else {
            cp = lead & 0x07;
            length = 4;
        }
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        const bool halfWidth = cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F);
        width += halfWidth ? 4 : 8;
        i += length;
    }
    return width;
}

constexpr ControlTemplate Label(std::string_view text, int x, int y, uint32_t style = 0) {
    return ControlTemplate{kNoId, ControlKind::Static, text, Rect{x, y, LabelWidth(text), 8}, style, 0};
}
constexpr ControlTemplate SizedLabel(std::string_view text, int x, int y, int cx, int cy) {
    return ControlTemplate{kNoId, ControlKind::Static, text, Rect{x, y, cx, cy}, 0, 0};
}
// A drop-down list; cy includes the dropped part.
constexpr ControlTemplate List(int id, int x, int y, int cx, int cy, uint32_t style = 0) {
    return ControlTemplate{id, ControlKind::DropDownList, {}, Rect{x, y, cx, cy}, kListStyle | style, 0};
}
constexpr ControlTemplate EditBox(int id, int x, int y, int cx, int cy, uint32_t style = 0) {
    return ControlTemplate{id, ControlKind::Edit, {}, Rect{x, y, cx, cy}, kEditStyle | style, 0};
}
constexpr ControlTemplate Spin(int id, int x, int y, uint32_t style) {
    return ControlTemplate{id, ControlKind::UpDown, {}, Rect{x, y, 11, 14}, kSpinStyle | style, 0};
}
constexpr ControlTemplate Button(int id, std::string_view text, int x, int y, int cx, int cy,
                                 uint32_t style = 0) {
    return ControlTemplate{id, ControlKind::PushButton, text, Rect{x, y, cx, cy}, kButtonStyle | style, 0};
}
constexpr ControlTemplate DefaultButton(int id, std::string_view text, int x, int y, int cx, int cy,
                                        uint32_t style = 0) {
    return ControlTemplate{id, ControlKind::DefaultPushButton, text, Rect{x, y, cx, cy},
                           kButtonStyle | style, 0};
}

// "(HEX)" beside a value edit, on its right-hand side, sharing its state.
constexpr ControlTemplate HexLabel(const ControlTemplate& edit) {
    return Label("(HEX)", edit.rect.x + edit.rect.cx, edit.rect.y + 6, edit.style & (kHidden | kDisabled));
}

constexpr DialogTemplate Page(int id, int cy, std::span<const ControlTemplate> controls,
                              int cx = kPageWidth) {
    return DialogTemplate{id, DialogKind::Child, {}, kPageFont, kPageFontPoints, Rect{0, 0, cx, cy}, controls};
}

// ---- 100: About box -------------------------------------------------------
// The icon control's text names its icon resource.
constexpr ControlTemplate kAbout[] = {
    ControlTemplate{kNoId, ControlKind::Icon, "128", Rect{14, 14, 21, 20}, 0, 0},
    SizedLabel("tr-mx8qn-l_tool, Version 1.0", 42, 14, 114, 8),
    SizedLabel("Copyright (C) 2026", 42, 26, 114, 8),
    DefaultButton(1, "OK", 113, 41, 50, 14),
};
constexpr DialogTemplate kT100{about_box::kTemplate, DialogKind::Popup, "バージョン情報 tr-mx8qn-l_tool",
                               "MS UI Gothic", 9, {0, 0, 170, 62}, kAbout};

// ---- 102: main window -------------------------------------------------------
// Command list, Set/Req list and Clear start disabled; nothing enables them.
constexpr ControlTemplate kMain[] = {
    List(main_window::kIdList, 42, 6, 48, 233),
    List(main_window::kSetReqList, 192, 6, 66, 107, kDisabled),
    List(main_window::kCommandList, 42, 30, 120, 354, kDisabled),
    Button(main_window::kClearButton, "Clear", 18, 276, 54, 14, kDisabled),
    DefaultButton(main_window::kExecuteButton, "Execute", 252, 276, 50, 14),
    ControlTemplate{main_window::kLogPane, ControlKind::MultiLineEdit, {}, Rect{6, 300, 306, 126},
                    kBorder | kVScroll | kHScroll | kAutoHScroll | kNoHideSel | kWantReturn | kTabStop, 0},
    DefaultButton(1, "OK(不可視)", 264, 6, 50, 14, kHidden),
    SizedLabel("ID", 18, 6, 8, 8),
    SizedLabel("Command", 6, 30, 30, 8),
    ControlTemplate{main_window::kPageFrame, ControlKind::BlackFrame, {}, Rect{6, 54, 306, 210}, 0, 0},
    SizedLabel("Set/Req", 162, 6, 26, 8),
};
constexpr DialogTemplate kT102{main_window::kTemplate, DialogKind::Popup, "TR-MX8QN-L ComTool", "MS UI Gothic", 9,
                               {0, 0, 319, 437}, kMain};

// ---- 129: port choice -------------------------------------------------------
constexpr ControlTemplate kPortSelect[] = {
    List(port_select::kPortList, 40, 6, 66, 66),
    DefaultButton(1, "OK", 6, 36, 50, 14),
    Button(2, "Cancel", 90, 36, 50, 14),
};
constexpr DialogTemplate kT129{port_select::kTemplate, DialogKind::Popup, "Serial Port Select", "MS Shell Dlg", 8,
                               {0, 0, 148, 57}, kPortSelect};

// ---- 130: hide switches ------------------------------------------------------
constexpr ControlTemplate kHideSwitch[] = {
    List(hide_switch::kChannelList, 48, 12, 48, 96),
    List(hide_switch::kOnOffList, 48, 36, 48, 84),
    Label("Ch", 12, 12),
    Label("ON/OFF", 12, 36),
};
constexpr DialogTemplate kT130 = Page(hide_switch::kTemplate, 183, kHideSwitch);

// ---- 131: debug page ---------------------------------------------------------
constexpr ControlTemplate kDebug[] = {
    EditBox(debug_page::kCommandEdit, 30, 30, 224, 14),
    SizedLabel("コマンド文字列", 21, 20, 48, 8),
};
constexpr DialogTemplate kT131 = Page(debug_page::kTemplate, 180, kDebug);

// ---- 132: ID change ---------------------------------------------------------
constexpr ControlTemplate kIdChange[] = {
    List(id_change::kNewIdList, 30, 12, 48, 186),
    Label("ID", 12, 12),
};
constexpr DialogTemplate kT132 = Page(id_change::kTemplate, 183, kIdChange);

// ---- 133, 134: offset and gain -------------------------------------------------
// The two pages differ only in the label of the value box. The spin's
// buddy, the value box, is set by the page at initialisation.
constexpr std::array<ControlTemplate, 7> OffsetOrGain(std::string_view valueLabel) {
    return {
        List(offset_gain::kChannelList, 54, 12, 48, 156),
        List(offset_gain::kOnOffList, 54, 36, 48, 72),
        EditBox(offset_gain::kValueEdit, 54, 66, 60, 14),
        Spin(offset_gain::kValueSpin, 114, 66, kAlignRight),
        Label("Ch", 12, 12),
        Label("ON/OFF", 12, 36),
        Label(valueLabel, 12, 66),
    };
}
constexpr auto kOffset = OffsetOrGain("ｵﾌｾｯﾄ値");
constexpr DialogTemplate kT133 = Page(offset_gain::kOffsetTemplate, 182, kOffset);
constexpr auto kGain = OffsetOrGain("ｹﾞｲﾝ値");
constexpr DialogTemplate kT134 = Page(offset_gain::kGainTemplate, 182, kGain);

// ---- 135: gamma table switch ---------------------------------------------------
constexpr ControlTemplate kGammaSwitch[] = {
    List(gamma_switch::kChannelList, 54, 12, 48, 156),
    List(gamma_switch::kColourList, 54, 36, 48, 72),
    List(gamma_switch::kTableList, 54, 60, 48, 72),
    Label("Ch", 12, 12),
    Label("色", 12, 36),
    Label("ﾃｰﾌﾞﾙ番号", 6, 60),
};
constexpr DialogTemplate kT135 = Page(gamma_switch::kTemplate, 182, kGammaSwitch);

// ---- 136: test pattern switch ----------------------------------------------------
constexpr ControlTemplate kPattern[] = {
    List(test_pattern::kChannelList, 54, 12, 48, 156),
    List(test_pattern::kPatternList, 54, 36, 102, 72),
    Label("Ch", 12, 12),
    Label("ﾊﾟﾀｰﾝ", 12, 36),
};
constexpr DialogTemplate kT136 = Page(test_pattern::kTemplate, 183, kPattern);

// ---- 137, 147, 153, 148: commands without arguments: empty pages ------------------
constexpr DialogTemplate kT137 = Page(no_argument::kModelNameTemplate, 183, {});
constexpr DialogTemplate kT147 = Page(no_argument::kSettingsResetTemplate, 183, {});
constexpr DialogTemplate kT153 = Page(no_argument::kUnitResetTemplate, 180, {});
constexpr DialogTemplate kT148 = Page(no_argument::kLinkCheckTemplate, 182, {});

// ---- 138: mode switch ------------------------------------------------------------
constexpr ControlTemplate kMode[] = {
    List(mode_switch::kChannelList, 54, 12, 48, 156),
    List(mode_switch::kModeList, 54, 36, 48, 72),
    Label("Ch", 12, 12),
    Label("ﾓｰﾄﾞ", 12, 36),
};
constexpr DialogTemplate kT138 = Page(mode_switch::kTemplate, 183, kMode);

// ---- 139: clock switch -------------------------------------------------------------
constexpr ControlTemplate kClock[] = {
    List(clock_switch::kClockModeList, 54, 12, 96, 156),
    List(clock_switch::kOutputMethodList, 54, 36, 96, 72),
    Label("ｸﾛｯｸﾓｰﾄﾞ", 12, 12),
    Label("出力方式", 12, 36),
};
constexpr DialogTemplate kT139 = Page(clock_switch::kTemplate, 183, kClock);

// ---- 140: size judgement method -----------------------------------------------------
constexpr ControlTemplate kJudgement[] = {
    List(size_judgement::kChannelList, 54, 12, 48, 156),
    List(size_judgement::kMethodList, 54, 36, 162, 72),
    Label("Ch", 12, 12),
    Label("判定方式", 12, 36),
};
constexpr DialogTemplate kT140 = Page(size_judgement::kTemplate, 183, kJudgement);

// ---- 141: size switch ---------------------------------------------------------------
// The page sets both buddies itself; the H spin sits against its edit, the
// V spin stays where the template puts it.
constexpr ControlTemplate kSizeSwitch[] = {
    List(size_switch::kChannelList, 54, 12, 48, 156),
    List(size_switch::kMethodList, 54, 36, 78, 72),
    List(size_switch::kStoredSizeList, 54, 78, 96, 30),
    EditBox(size_switch::kHSizeEdit, 54, 120, 54, 14),
    Spin(size_switch::kHSizeSpin, 108, 120, kAlignRight),
    EditBox(size_switch::kVSizeEdit, 54, 138, 54, 14),
    Spin(size_switch::kVSizeSpin, 108, 138, 0),
    Label("Ch", 12, 12),
    Label("設定方式", 12, 36),
    Label("4種類から選択時のｻｲｽﾞ", 12, 66),
    Label("ｻｲｽﾞ指定時のｻｲｽﾞ", 12, 108),
    Label("Hｻｲｽﾞ", 24, 120),
    Label("Vｻｲｽﾞ", 24, 138),
};
constexpr DialogTemplate kT141 = Page(size_switch::kTemplate, 183, kSizeSwitch);

// ---- 142: EDID switch and transfer ------------------------------------------------------
constexpr ControlTemplate kEdid[] = {
    List(channel_table::kChannelList, 54, 12, 48, 156),
    EditBox(channel_table::kSendFileEdit, 24, 48, 228, 14),
    Button(channel_table::kSendFileBrowse, "参照", 252, 48, 42, 14),
    EditBox(channel_table::kReceiveFileEdit, 24, 90, 228, 14),
    Button(channel_table::kReceiveFileBrowse, "参照", 252, 90, 42, 14),
    Label("Ch", 12, 12),
    Label("送信ﾌｧｲﾙ名", 12, 36),
    Label("受信ﾌｧｲﾙ名", 12, 78),
};
constexpr DialogTemplate kT142 = Page(channel_table::kEdidTemplate, 183, kEdid, 338);

// ---- 143: gamma table rewrite -------------------------------------------------------------
constexpr ControlTemplate kGammaRewrite[] = {
    List(gamma_rewrite::kTableList, 60, 12, 114, 30),
    List(gamma_rewrite::kChannelList, 60, 36, 48, 156),
    EditBox(gamma_rewrite::kSendFileEdit, 24, 72, 228, 14),
    Button(gamma_rewrite::kSendFileBrowse, "参照", 252, 72, 42, 14),
    EditBox(gamma_rewrite::kReceiveFileEdit, 24, 114, 228, 14),
    Button(gamma_rewrite::kReceiveFileBrowse, "参照", 252, 114, 42, 14),
    Label("ﾃｰﾌﾞﾙ番号", 12, 12),
    Label("Ch", 12, 36),
    Label("送信ﾌｧｲﾙ名", 12, 60),
    Label("受信ﾌｧｲﾙ名", 12, 102),
};
constexpr DialogTemplate kT143 = Page(gamma_rewrite::kTemplate, 183, kGammaRewrite);

// ---- 144: size value rewrite -----------------------------------------------------------------
// Row by row, H then V; every buddy is set by the page. H spins sit against
// their edits, V spins stay at their template places.
constexpr ControlTemplate kSizeValues[] = {
    EditBox(size_values::kSize1HEdit, 54, 24, 54, 14),  Spin(size_values::kSize1HSpin, 108, 24, kAlignRight),
    EditBox(size_values::kSize1VEdit, 174, 24, 54, 14), Spin(size_values::kSize1VSpin, 228, 24, 0),
    EditBox(size_values::kSize2HEdit, 54, 54, 54, 14),  Spin(size_values::kSize2HSpin, 108, 54, kAlignRight),
    EditBox(size_values::kSize2VEdit, 174, 54, 54, 14), Spin(size_values::kSize2VSpin, 228, 54, 0),
    EditBox(size_values::kSize3HEdit, 54, 84, 54, 14),  Spin(size_values::kSize3HSpin, 108, 84, kAlignRight),
    EditBox(size_values::kSize3VEdit, 174, 84, 54, 14), Spin(size_values::kSize3VSpin, 228, 84, 0),
    EditBox(size_values::kSize4HEdit, 54, 114, 54, 14), Spin(size_values::kSize4HSpin, 108, 114, kAlignRight),
    EditBox(size_values::kSize4VEdit, 174, 114, 54, 14), Spin(size_values::kSize4VSpin, 228, 114, 0),
    Label("ｻｲｽﾞ 1", 12, 12),  Label("Hｻｲｽﾞ", 24, 24),  Label("Vｻｲｽﾞ", 144, 24),
    Label("ｻｲｽﾞ 2", 12, 42),  Label("Hｻｲｽﾞ", 24, 54),  Label("Vｻｲｽﾞ", 144, 54),
    Label("ｻｲｽﾞ 3", 12, 72),  Label("Hｻｲｽﾞ", 24, 84),  Label("Vｻｲｽﾞ", 144, 84),
    Label("ｻｲｽﾞ 4", 12, 102), Label("Hｻｲｽﾞ", 24, 114), Label("Vｻｲｽﾞ", 144, 114),
};
constexpr DialogTemplate kT144 = Page(size_values::kTemplate, 182, kSizeValues);

// ---- 145: image-processing strength ------------------------------------------------------------
// The spin takes the strength edit before it as its buddy by itself.
constexpr ControlTemplate kStrength[] = {
    List(strength::kChannelList, 48, 12, 48, 96),
    EditBox(strength::kStrengthEdit, 48, 36, 40, 14, kDigitsOnly),
    Spin(strength::kStrengthSpin, 90, 36, kAutoBuddy | kAlignRight),
    Label("Ch", 12, 12),
    Label("強度", 12, 36),
};
constexpr DialogTemplate kT145 = Page(strength::kTemplate, 183, kStrength);

// ---- 146: register access ---------------------------------------------------------------------
// The slave-address edit is hidden with its labels and never read.
constexpr ControlTemplate kSlaveAddress = EditBox(register_access::kI2cSlaveAddressEdit, 78, 66, 40, 14, kHidden);
constexpr ControlTemplate kSubAddress = EditBox(register_access::kI2cSubAddressEdit, 78, 90, 40, 14);
constexpr ControlTemplate kI2cWriteData = EditBox(register_access::kI2cWriteDataEdit, 78, 114, 40, 14);
constexpr ControlTemplate kI2cReadLength = EditBox(register_access::kI2cReadLengthEdit, 78, 138, 40, 14);
constexpr ControlTemplate kCpuAddress = EditBox(register_access::kCpuAddressEdit, 228, 66, 60, 14);
constexpr ControlTemplate kCpuWriteData = EditBox(register_access::kCpuWriteDataEdit, 228, 90, 60, 14);
constexpr ControlTemplate kCpuReadLength = EditBox(register_access::kCpuReadLengthEdit, 228, 114, 60, 14);
constexpr ControlTemplate kRegister[] = {
    List(register_access::kTargetList, 54, 12, 84, 30),
    List(register_access::kI2cDeviceList, 54, 36, 84, 30),
    List(register_access::kDataSizeList, 204, 12, 60, 96),
    kSlaveAddress,
    kSubAddress,
    kI2cWriteData,
    kI2cReadLength,
    kCpuAddress,
    kCpuWriteData,
    kCpuReadLength,
    EditBox(register_access::kReceiveFileEdit, 60, 162, 198, 14),
    Button(register_access::kReceiveFileBrowse, "参照", 258, 162, 42, 14),
    Label("ﾃﾞﾊﾞｲｽ", 12, 12),
    Label("I2Cﾃﾞﾊﾞｲｽ", 12, 36),
    Label("ﾃﾞｰﾀｻｲｽﾞ", 168, 12),
    Label("I2Cｽﾚｰﾌﾞｱﾄﾞﾚｽ", 12, 66, kHidden),
    HexLabel(kSlaveAddress),
    Label("I2Cｻﾌﾞｱﾄﾞﾚｽ", 12, 90),
    HexLabel(kSubAddress),
    Label("I2C書き込みﾃﾞｰﾀ", 12, 114),
    HexLabel(kI2cWriteData),
    Label("I2C読み出し長", 12, 138),
    HexLabel(kI2cReadLength),
    Label("CPUｱﾄﾞﾚｽ", 162, 66),
    HexLabel(kCpuAddress),
    Label("CPU書き込みﾃﾞｰﾀ", 162, 90),
    HexLabel(kCpuWriteData),
    Label("CPU読み出し長", 162, 114),
    HexLabel(kCpuReadLength),
    Label("受信ﾌｧｲﾙ名", 12, 162),
};
constexpr DialogTemplate kT146 = Page(register_access::kTemplate, 188, kRegister);

// ---- 149: flash write -------------------------------------------------------------------------
// The receive file's edit, its "Ref" button and its label are disabled, and
// nothing on the page enables them.
constexpr ControlTemplate kFlash[] = {
    EditBox(flash_write::kAddressEdit, 36, 24, 72, 14),
    EditBox(flash_write::kSizeEdit, 36, 60, 72, 14),
    EditBox(flash_write::kSendFileEdit, 24, 96, 228, 14),
    Button(flash_write::kSendFileBrowse, "Ref", 252, 96, 42, 14),
    EditBox(flash_write::kReceiveFileEdit, 24, 138, 228, 14, kDisabled),
    Button(flash_write::kReceiveFileBrowse, "Ref", 252, 138, 42, 14, kDisabled),
    Label("Write Address", 12, 12),
    Label("(HEX)", 108, 30),
    Label("Write Size", 12, 48),
    Label("(DEC)", 108, 66),
    Label("Write File Name", 12, 84),
    Label("Read File Name", 12, 126, kDisabled),
};
constexpr DialogTemplate kT149 = Page(flash_write::kTemplate, 182, kFlash);

// ---- 150: DVI screen mode -----------------------------------------------------------------------
constexpr ControlTemplate kScreenMode[] = {
    List(screen_mode::kChannelList, 48, 12, 48, 96),
    List(screen_mode::kModeList, 48, 36, 114, 96),
    Label("Ch", 12, 12),
    Label("モード", 12, 36),
};
constexpr DialogTemplate kT150 = Page(screen_mode::kTemplate, 180, kScreenMode);

// ---- 151: LUT rewrite: the EDID page's controls in a shorter page ----------------------------------
constexpr DialogTemplate kT151 = Page(channel_table::kLutTemplate, 180, kEdid);

// ---- 152: panel LED ------------------------------------------------------------------------------
constexpr ControlTemplate kPanelLed[] = {
    List(panel_led::kOnOffList, 54, 12, 48, 72),
    Label("ON/OFF", 12, 12),
};
constexpr DialogTemplate kT152 = Page(panel_led::kTemplate, 183, kPanelLed);

// ---- 154: test pattern gradation -------------------------------------------------------------------
// The page limits the gradation box to 4 characters at initialisation; the
// spin takes the box before it as its buddy by itself.
constexpr ControlTemplate kGradation[] = {
    List(gradation::kChannelList, 54, 12, 48, 156),
    List(gradation::kColourList, 54, 36, 66, 72),
    EditBox(gradation::kLevelEdit, 54, 60, 40, 14, kDigitsOnly),
    Spin(gradation::kLevelSpin, 96, 60, kAutoBuddy | kAlignRight),
    Label("Ch", 12, 12),
    Label("色", 12, 36),
    Label("階調", 12, 60),
};
constexpr DialogTemplate kT154 = Page(gradation::kTemplate, 180, kGradation);

constexpr const DialogTemplate* kAll[] = {
    &kT100, &kT102, &kT129, &kT130, &kT131, &kT132, &kT133, &kT134, &kT135, &kT136,
    &kT137, &kT138, &kT139, &kT140, &kT141, &kT142, &kT143, &kT144, &kT145, &kT146,
    &kT147, &kT148, &kT149, &kT150, &kT151, &kT152, &kT153, &kT154,
};

constexpr bool InNumberOrder() {
    for (std::size_t i = 1; i < std::size(kAll); ++i) {
        if (kAll[i - 1]->id >= kAll[i]->id) return false;
    }
    return true;
}
static_assert(InNumberOrder());

}  // namespace

const DialogTemplate* FindTemplate(int id) {
    const auto it = std::find_if(std::begin(kAll), std::end(kAll),
                                 [id](const DialogTemplate* t) { return t->id == id; });
    return it == std::end(kAll) ? nullptr : *it;
}

std::span<const DialogTemplate* const> AllTemplates() { return kAll; }

std::string_view LoadString(int id) {
    switch (id) {
    case main_window::kAboutMenuText:
        return "バージョン情報 tr-mx8qn-l_tool(&A)...";
    default:
        return {};
    }
}

}  // namespace res
