/*
 * Checks the dialog templates in two ways. A table of expected rows states each control's kind,
 * text, place and styles; it drives the tests that match controls, look for extra ones and compare
 * their order, with FindIndex linking a row to its control. The other tests walk the templates
 * themselves and check rules such as unique numbers, no overlap and labels wide enough for their
 * text. The templates are only read, so the tests don't depend on each other's order.
 */
#include "res/templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "utf8_check.h"

namespace {

using res::ControlKind;
using res::ControlTemplate;
using res::DialogKind;
using res::DialogTemplate;
using res::kNoId;

// These nine short names cover the same kinds that StylesFollowTheKind switches over; a further
// kind needs a case there as well.
constexpr ControlKind kList = ControlKind::DropDownList;
constexpr ControlKind kEdit = ControlKind::Edit;
constexpr ControlKind kLog = ControlKind::MultiLineEdit;
constexpr ControlKind kSpin = ControlKind::UpDown;
constexpr ControlKind kButton = ControlKind::PushButton;
constexpr ControlKind kDefButton = ControlKind::DefaultPushButton;
constexpr ControlKind kLabel = ControlKind::Static;
constexpr ControlKind kFrame = ControlKind::BlackFrame;
constexpr ControlKind kIcon = ControlKind::Icon;

// Styles a row states; those of kExact must match exactly (absent means absent).
constexpr uint32_t kVsTab = res::kVScroll | res::kTabStop;
// Both bits are also in kExact, so a row that leaves out kBox states that the control has neither
// a border nor automatic horizontal scrolling.
constexpr uint32_t kBox = res::kBorder | res::kAutoHScroll;
// kVScroll and kTabStop are left out on purpose of this mask: a row may omit them without
// forbidding them. Many list rows give style 0, and StylesFollowTheKind is what demands the two
// bits there.
constexpr uint32_t kExact = res::kDisabled | res::kHidden | res::kBorder | res::kHScroll | res::kAutoHScroll |
                            res::kDigitsOnly | res::kWantReturn | res::kNoHideSel | res::kReadOnly |
                            res::kAutoBuddy | res::kAlignRight | res::kArrowKeys | res::kSetBuddyInt |
                            res::kNoThousands;
// Up-downs: arrow keys and position written into the buddy, everywhere.
constexpr uint32_t kSpinBase = res::kArrowKeys | res::kSetBuddyInt;

constexpr int kAnySize = 0;         // labels: size not fixed by the layout
// Recognised by comparing pointers, so an expected text of "" remains a real expectation: the
// control must have no text.
constexpr const char* kAnyText = nullptr;  // any text that is not empty

// One expected control. x and y are compared in every row, and for a static they are also part of
// the search key, so a static that has moved is reported as not found rather than as misplaced.
struct Row {
    int tpl;
    int id;  // kNoId: a static, found by kind and place
    ControlKind kind;
    const char* text;
    int x, y, cx, cy;
    // Bits that must be set; for the bits in kExact, leaving one out means it must be clear.
    uint32_t style;
};

// Every control of every template, numbered ones in template order.
const Row kRows[] = {
    // About box.
    {100, kNoId, kIcon, "128", 14, 14, kAnySize, kAnySize, 0},
    {100, kNoId, kLabel, "tr-mx8qn-l_tool, Version 1.0", 42, 14, 114, 8, 0},
    {100, kNoId, kLabel, kAnyText, 42, 26, 114, 8, 0},
    {100, 1, kDefButton, "OK", 113, 41, 50, 14, 0},

    // Main window.
    {102, 1000, kList, "", 42, 6, 48, 233, kVsTab},
    {102, 1006, kList, "", 192, 6, 66, 107, kVsTab | res::kDisabled},
    {102, 1002, kList, "", 42, 30, 120, 354, kVsTab | res::kDisabled},
    {102, 1012, kButton, "Clear", 18, 276, 54, 14, res::kDisabled},
    {102, 1007, kDefButton, "Execute", 252, 276, 50, 14, 0},
    {102, 1008, kLog, "", 6, 300, 306, 126,
     res::kBorder | res::kVScroll | res::kHScroll | res::kAutoHScroll | res::kNoHideSel | res::kWantReturn},
    {102, 1, kDefButton, "OK(不可視)", 264, 6, 50, 14, res::kHidden},
    {102, kNoId, kLabel, "ID", 18, 6, 8, 8, 0},
    {102, kNoId, kLabel, "Command", 6, 30, 30, 8, 0},
    {102, 1003, kFrame, "", 6, 54, 306, 210, 0},
    {102, kNoId, kLabel, "Set/Req", 162, 6, 26, 8, 0},

    // Port choice.
    {129, 1000, kList, "", 40, 6, 66, 66, 0},
    {129, 1, kDefButton, "OK", 6, 36, 50, 14, 0},
    {129, 2, kButton, "Cancel", 90, 36, 50, 14, 0},

    // Hide switches.
    {130, 1000, kList, "", 48, 12, 48, 96, kVsTab},
    {130, 1013, kList, "", 48, 36, 48, 84, kVsTab},
    {130, kNoId, kLabel, "Ch", 12, 12, kAnySize, 8, 0},
    {130, kNoId, kLabel, "ON/OFF", 12, 36, kAnySize, 8, 0},

    // Debug page.
    {131, 1010, kEdit, "", 30, 30, 224, 14, kBox | res::kTabStop},
    {131, kNoId, kLabel, "コマンド文字列", 21, 20, 48, 8, 0},

    // ID change.
    {132, 1000, kList, "", 30, 12, 48, 186, kVsTab},
    {132, kNoId, kLabel, "ID", 12, 12, kAnySize, 8, 0},

    // Offset: the value box's spin gets its buddy from the page.
    {133, 1000, kList, "", 54, 12, 48, 156, kVsTab},
    {133, 1013, kList, "", 54, 36, 48, 72, kVsTab},
    {133, 1015, kEdit, "", 54, 66, 60, 14, kBox},
    {133, 1016, kSpin, "", 114, 66, 11, 14, kSpinBase | res::kAlignRight},
    {133, kNoId, kLabel, "Ch", 12, 12, kAnySize, 8, 0},
    {133, kNoId, kLabel, "ON/OFF", 12, 36, kAnySize, 8, 0},
    {133, kNoId, kLabel, "ｵﾌｾｯﾄ値", 12, 66, kAnySize, 8, 0},

    // Gain.
    {134, 1000, kList, "", 54, 12, 48, 156, kVsTab},
    {134, 1013, kList, "", 54, 36, 48, 72, kVsTab},
    {134, 1015, kEdit, "", 54, 66, 60, 14, kBox},
    {134, 1016, kSpin, "", 114, 66, 11, 14, kSpinBase | res::kAlignRight},
    {134, kNoId, kLabel, "Ch", 12, 12, kAnySize, 8, 0},
    {134, kNoId, kLabel, "ON/OFF", 12, 36, kAnySize, 8, 0},
    {134, kNoId, kLabel, "ｹﾞｲﾝ値", 12, 66, kAnySize, 8, 0},

    // Gamma table switch.
    {135, 1000, kList, "", 54, 12, 48, 156, kVsTab},
    {135, 1017, kList, "", 54, 36, 48, 72, kVsTab},
    {135, 1018, kList, "", 54, 60, 48, 72, kVsTab},
    {135, kNoId, kLabel, "Ch", 12, 12, kAnySize, 8, 0},
    {135, kNoId, kLabel, "色", 12, 36, kAnySize, 8, 0},
    {135, kNoId, kLabel, "ﾃｰﾌﾞﾙ番号", 6, 60, kAnySize, 8, 0},

    // Test pattern switch.
    {136, 1000, kList, "", 54, 12, 48, 156, kVsTab},
    {136, 1019, kList, "", 54, 36, 102, 72, kVsTab},
    {136, kNoId, kLabel, "Ch", 12, 12, kAnySize, 8, 0},
    {136, kNoId, kLabel, "ﾊﾟﾀｰﾝ", 12, 36, kAnySize, 8, 0},

    // Mode switch.
    {138, 1000, kList, "", 54, 12, 48, 156, 0},
    {138, 1020, kList, "", 54, 36, 48, 72, 0},
    {138, kNoId, kLabel, "Ch", 12, 12, kAnySize, 8, 0},
    {138, kNoId, kLabel, "ﾓｰﾄﾞ", 12, 36, kAnySize, 8, 0},

    // Clock switch.
    {139, 1020, kList, "", 54, 12, 96, 156, 0},
    {139, 1021, kList, "", 54, 36, 96, 72, 0},
    {139, kNoId, kLabel, "ｸﾛｯｸﾓｰﾄﾞ", 12, 12, kAnySize, 8, 0},
    {139, kNoId, kLabel, "出力方式", 12, 36, kAnySize, 8, 0},

    // Size judgement method.
    {140, 1000, kList, "", 54, 12, 48, 156, 0},
    {140, 1020, kList, "", 54, 36, 162, 72, 0},
    {140, kNoId, kLabel, "Ch", 12, 12, kAnySize, 8, 0},
    {140, kNoId, kLabel, "判定方式", 12, 36, kAnySize, 8, 0},

    // Size switch: the H spin sits against its edit, the V spin stays put.
    {141, 1000, kList, "", 54, 12, 48, 156, 0},
    {141, 1020, kList, "", 54, 36, 78, 72, 0},
    {141, 1022, kList, "", 54, 78, 96, 30, 0},
    {141, 1023, kEdit, "", 54, 120, 54, 14, kBox},
    {141, 1024, kSpin, "", 108, 120, 11, 14, kSpinBase | res::kAlignRight},
    {141, 1025, kEdit, "", 54, 138, 54, 14, kBox},
    {141, 1026, kSpin, "", 108, 138, 11, 14, kSpinBase},
    {141, kNoId, kLabel, "Ch", 12, 12, kAnySize, 8, 0},
    {141, kNoId, kLabel, "設定方式", 12, 36, kAnySize, 8, 0},
    {141, kNoId, kLabel, "4種類から選択時のｻｲｽﾞ", 12, 66, kAnySize, 8, 0},
    {141, kNoId, kLabel, "ｻｲｽﾞ指定時のｻｲｽﾞ", 12, 108, kAnySize, 8, 0},
    {141, kNoId, kLabel, "Hｻｲｽﾞ", 24, 120, kAnySize, 8, 0},
    {141, kNoId, kLabel, "Vｻｲｽﾞ", 24, 138, kAnySize, 8, 0},

    // EDID switch and transfer.
    {142, 1000, kList, "", 54, 12, 48, 156, 0},
    {142, 1025, kEdit, "", 24, 48, 228, 14, kBox},
    {142, 1026, kButton, "参照", 252, 48, 42, 14, 0},
    {142, 1027, kEdit, "", 24, 90, 228, 14, kBox},
    {142, 1028, kButton, "参照", 252, 90, 42, 14, 0},
    {142, kNoId, kLabel, "Ch", 12, 12, kAnySize, 8, 0},
    {142, kNoId, kLabel, "送信ﾌｧｲﾙ名", 12, 36, kAnySize, 8, 0},
    {142, kNoId, kLabel, "受信ﾌｧｲﾙ名", 12, 78, kAnySize, 8, 0},

    // Gamma table rewrite: the table number list comes first.
    {143, 1018, kList, "", 60, 12, 114, 30, 0},
    {143, 1000, kList, "", 60, 36, 48, 156, 0},
    {143, 1025, kEdit, "", 24, 72, 228, 14, kBox},
    {143, 1026, kButton, "参照", 252, 72, 42, 14, 0},
    {143, 1027, kEdit, "", 24, 114, 228, 14, kBox},
    {143, 1028, kButton, "参照", 252, 114, 42, 14, 0},
    {143, kNoId, kLabel, "ﾃｰﾌﾞﾙ番号", 12, 12, kAnySize, 8, 0},
    {143, kNoId, kLabel, "Ch", 12, 36, kAnySize, 8, 0},
    {143, kNoId, kLabel, "送信ﾌｧｲﾙ名", 12, 60, kAnySize, 8, 0},
    {143, kNoId, kLabel, "受信ﾌｧｲﾙ名", 12, 102, kAnySize, 8, 0},

    // Size value rewrite, rows of size 1 to size 4.
    {144, 1035, kEdit, "", 54, 24, 54, 14, kBox},
    {144, 1037, kSpin, "", 108, 24, 11, 14, kSpinBase | res::kAlignRight},
    {144, 1036, kEdit, "", 174, 24, 54, 14, kBox},
    {144, 1038, kSpin, "", 228, 24, 11, 14, kSpinBase},
    {144, 1027, kEdit, "", 54, 54, 54, 14, kBox},
    {144, 1028, kSpin, "", 108, 54, 11, 14, kSpinBase | res::kAlignRight},
    {144, 1029, kEdit, "", 174, 54, 54, 14, kBox},
    {144, 1030, kSpin, "", 228, 54, 11, 14, kSpinBase},
    {144, 1031, kEdit, "", 54, 84, 54, 14, kBox},
    {144, 1032, kSpin, "", 108, 84, 11, 14, kSpinBase | res::kAlignRight},
    {144, 1033, kEdit, "", 174, 84, 54, 14, kBox},
    {144, 1034, kSpin, "", 228, 84, 11, 14, kSpinBase},
    {144, 1039, kEdit, "", 54, 114, 54, 14, kBox},
    {144, 1040, kSpin, "", 108, 114, 11, 14, kSpinBase | res::kAlignRight},
    {144, 1041, kEdit, "", 174, 114, 54, 14, kBox},
    {144, 1042, kSpin, "", 228, 114, 11, 14, kSpinBase},
    {144, kNoId, kLabel, "ｻｲｽﾞ 1", 12, 12, kAnySize, 8, 0},
    {144, kNoId, kLabel, "ｻｲｽﾞ 2", 12, 42, kAnySize, 8, 0},
    {144, kNoId, kLabel, "ｻｲｽﾞ 3", 12, 72, kAnySize, 8, 0},
    {144, kNoId, kLabel, "ｻｲｽﾞ 4", 12, 102, kAnySize, 8, 0},
    {144, kNoId, kLabel, "Hｻｲｽﾞ", 24, 24, kAnySize, 8, 0},
    {144, kNoId, kLabel, "Hｻｲｽﾞ", 24, 54, kAnySize, 8, 0},
    {144, kNoId, kLabel, "Hｻｲｽﾞ", 24, 84, kAnySize, 8, 0},
    {144, kNoId, kLabel, "Hｻｲｽﾞ", 24, 114, kAnySize, 8, 0},
    {144, kNoId, kLabel, "Vｻｲｽﾞ", 144, 24, kAnySize, 8, 0},
    {144, kNoId, kLabel, "Vｻｲｽﾞ", 144, 54, kAnySize, 8, 0},
    {144, kNoId, kLabel, "Vｻｲｽﾞ", 144, 84, kAnySize, 8, 0},
    {144, kNoId, kLabel, "Vｻｲｽﾞ", 144, 114, kAnySize, 8, 0},

    // Image-processing strength: the spin takes the edit before it by itself.
    {145, 1000, kList, "", 48, 12, 48, 96, 0},
    {145, 1052, kEdit, "", 48, 36, 40, 14, kBox | res::kDigitsOnly},
    {145, 1053, kSpin, "", 90, 36, 11, 14, kSpinBase | res::kAutoBuddy | res::kAlignRight},
    {145, kNoId, kLabel, "Ch", 12, 12, kAnySize, 8, 0},
    {145, kNoId, kLabel, "強度", 12, 36, kAnySize, 8, 0},

    // Register access; the "(HEX)" labels are checked on their own below.
    {146, 1000, kList, "", 54, 12, 84, 30, 0},
    {146, 1040, kList, "", 54, 36, 84, 30, 0},
    {146, 1051, kList, "", 204, 12, 60, 96, 0},
    {146, 1041, kEdit, "", 78, 66, 40, 14, kBox | res::kHidden},
    {146, 1042, kEdit, "", 78, 90, 40, 14, kBox},
    {146, 1043, kEdit, "", 78, 114, 40, 14, kBox},
    {146, 1044, kEdit, "", 78, 138, 40, 14, kBox},
    {146, 1045, kEdit, "", 228, 66, 60, 14, kBox},
    {146, 1046, kEdit, "", 228, 90, 60, 14, kBox},
    {146, 1047, kEdit, "", 228, 114, 60, 14, kBox},
    {146, 1027, kEdit, "", 60, 162, 198, 14, kBox},
    {146, 1028, kButton, "参照", 258, 162, 42, 14, 0},
    {146, kNoId, kLabel, "ﾃﾞﾊﾞｲｽ", 12, 12, kAnySize, 8, 0},
    {146, kNoId, kLabel, "I2Cﾃﾞﾊﾞｲｽ", 12, 36, kAnySize, 8, 0},
    {146, kNoId, kLabel, "ﾃﾞｰﾀｻｲｽﾞ", 168, 12, kAnySize, 8, 0},
    {146, kNoId, kLabel, "I2Cｽﾚｰﾌﾞｱﾄﾞﾚｽ", 12, 66, kAnySize, 8, res::kHidden},
    {146, kNoId, kLabel, "I2Cｻﾌﾞｱﾄﾞﾚｽ", 12, 90, kAnySize, 8, 0},
    {146, kNoId, kLabel, "I2C書き込みﾃﾞｰﾀ", 12, 114, kAnySize, 8, 0},
    {146, kNoId, kLabel, "I2C読み出し長", 12, 138, kAnySize, 8, 0},
    {146, kNoId, kLabel, "CPUｱﾄﾞﾚｽ", 162, 66, kAnySize, 8, 0},
    {146, kNoId, kLabel, "CPU書き込みﾃﾞｰﾀ", 162, 90, kAnySize, 8, 0},
    {146, kNoId, kLabel, "CPU読み出し長", 162, 114, kAnySize, 8, 0},
    {146, kNoId, kLabel, "受信ﾌｧｲﾙ名", 12, 162, kAnySize, 8, 0},

    // Flash write: the receive side is disabled, label included.
    {149, 1049, kEdit, "", 36, 24, 72, 14, kBox},
    {149, 1050, kEdit, "", 36, 60, 72, 14, kBox},
    {149, 1025, kEdit, "", 24, 96, 228, 14, kBox},
    {149, 1026, kButton, "Ref", 252, 96, 42, 14, 0},
    {149, 1027, kEdit, "", 24, 138, 228, 14, kBox | res::kDisabled},
    {149, 1028, kButton, "Ref", 252, 138, 42, 14, res::kDisabled},
    {149, kNoId, kLabel, "Write Address", 12, 12, kAnySize, 8, 0},
    {149, kNoId, kLabel, "(HEX)", 108, 30, kAnySize, 8, 0},
    {149, kNoId, kLabel, "Write Size", 12, 48, kAnySize, 8, 0},
    {149, kNoId, kLabel, "(DEC)", 108, 66, kAnySize, 8, 0},
    {149, kNoId, kLabel, "Write File Name", 12, 84, kAnySize, 8, 0},
    {149, kNoId, kLabel, "Read File Name", 12, 126, kAnySize, 8, res::kDisabled},

    // DVI screen mode: the full-width "モード".
    {150, 1000, kList, "", 48, 12, 48, 96, 0},
    {150, 1020, kList, "", 48, 36, 114, 96, 0},
    {150, kNoId, kLabel, "Ch", 12, 12, kAnySize, 8, 0},
    {150, kNoId, kLabel, "モード", 12, 36, kAnySize, 8, 0},

    // LUT rewrite: the EDID page's controls.
    {151, 1000, kList, "", 54, 12, 48, 156, 0},
    {151, 1025, kEdit, "", 24, 48, 228, 14, kBox},
    {151, 1026, kButton, "参照", 252, 48, 42, 14, 0},
    {151, 1027, kEdit, "", 24, 90, 228, 14, kBox},
    {151, 1028, kButton, "参照", 252, 90, 42, 14, 0},
    {151, kNoId, kLabel, "Ch", 12, 12, kAnySize, 8, 0},
    {151, kNoId, kLabel, "送信ﾌｧｲﾙ名", 12, 36, kAnySize, 8, 0},
    {151, kNoId, kLabel, "受信ﾌｧｲﾙ名", 12, 78, kAnySize, 8, 0},

    // Panel LED.
    {152, 1013, kList, "", 54, 12, 48, 72, kVsTab},
    {152, kNoId, kLabel, "ON/OFF", 12, 12, kAnySize, 8, 0},

    // Test pattern gradation: the spin takes the box before it by itself.
    {154, 1000, kList, "", 54, 12, 48, 156, kVsTab},
    {154, 1017, kList, "", 54, 36, 66, 72, kVsTab},
    {154, 1055, kEdit, "", 54, 60, 40, 14, kBox | res::kDigitsOnly},
    {154, 1056, kSpin, "", 96, 60, 11, 14, kSpinBase | res::kAutoBuddy | res::kAlignRight},
    {154, kNoId, kLabel, "Ch", 12, 12, kAnySize, 8, 0},
    {154, kNoId, kLabel, "色", 12, 36, kAnySize, 8, 0},
    {154, kNoId, kLabel, "階調", 12, 60, kAnySize, 8, 0},
};

// Statics a template has beyond the rows above: register access's seven "(HEX)".
const std::map<int, int> kUnlistedStatics = {{146, 7}};

// Templates whose rows give the whole template order, statics included.
const std::set<int> kFullyOrdered = {100, 102, 129, 131};

// The black frame is not counted here because it has a control number (1003 in the main window)
// and is therefore covered by the comparison of numbers.
bool IsStatic(ControlKind kind) { return kind == kLabel || kind == kIcon; }

// Builds the trace text for a row. The null check matters: a kAnyText row has no string to append,
// and adding a null pointer to a std::string is undefined.
std::string Describe(const Row& row) {
    std::string s = "template " + std::to_string(row.tpl) + ", ";
    if (row.id != kNoId) return s + "control " + std::to_string(row.id);
    return s + "static at " + std::to_string(row.x) + "," + std::to_string(row.y) +
           (row.text != nullptr ? std::string(" \"") + row.text + "\"" : std::string());
}

// Index of the row's control in its template, or -1.
int FindIndex(const DialogTemplate& t, const Row& row) {
    // The scan goes on after a match so that a second one can be noticed. Besides -1 there is the
    // result -2 for an ambiguous row; callers test for index >= 0, which rejects both.
    int found = -1;
    for (std::size_t i = 0; i < t.controls.size(); ++i) {
        const ControlTemplate& c = t.controls[i];
        // A numbered row is found by its number alone, so a wrong kind or place shows up later as
        // a precise mismatch. Statics share kNoId and need kind and top-left corner together to
        // tell them apart.
        const bool match = row.id != kNoId
                               ? c.id == row.id
                               : c.id == kNoId && c.kind == row.kind && c.rect.x == row.x && c.rect.y == row.y;
        if (match) {
            if (found != -1) return -2;  // ambiguous
            found = static_cast<int>(i);
        }
    }
    return found;
}

// Goes from the rows to the templates: each row must find exactly one control. Controls without a
// row pass unnoticed here and are caught by HoldNoControlBeyondTheLayout.
TEST(DialogTemplates, EveryControlMatchesItsLayout) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(Describe(row));
        const DialogTemplate* t = res::FindTemplate(row.tpl);
        ASSERT_NE(t, nullptr);
        const int index = FindIndex(*t, row);
        // Must stop the test on failure, because a negative index converted to size_t would read
        // far outside the controls.
        ASSERT_GE(index, 0) << (index == -2 ? "found more than once" : "not found");
        const ControlTemplate& c = t->controls[static_cast<std::size_t>(index)];
        EXPECT_EQ(c.kind, row.kind);
        // The null case has to be split off first, since comparing the control's text with a null
        // character pointer is undefined.
        if (row.text == kAnyText) {
            EXPECT_FALSE(c.text.empty());
        } else {
            EXPECT_EQ(c.text, row.text);
        }
        EXPECT_EQ(c.rect.x, row.x);
        EXPECT_EQ(c.rect.y, row.y);
        // kAnySize drops only the exact comparison; the size must still be greater than zero, as
        // checked below.
        if (row.cx != kAnySize) {
            EXPECT_EQ(c.rect.cx, row.cx);
        }
        if (row.cy != kAnySize) {
            EXPECT_EQ(c.rect.cy, row.cy);
        }
        EXPECT_GT(c.rect.cx, 0);
        EXPECT_GT(c.rect.cy, 0);
        // The first check wants each stated bit to be present, the second wants the kExact bits to
        // agree both ways. List 1000 of template 138 has row style 0: it passes with kTabStop set,
        // but would fail with kDisabled set.
        EXPECT_EQ(c.style & row.style, row.style) << "style " << std::hex << c.style;
        EXPECT_EQ(c.style & kExact, row.style & kExact) << "style " << std::hex << c.style;
        // Text limits are set by the pages, never by a template (the gradation box included).
        EXPECT_EQ(c.textLimit, 0);
    }
}

// Goes the other way, from the templates to the rows. Numbers are compared one by one, while
// statics, which have none, are only counted.
TEST(DialogTemplates, HoldNoControlBeyondTheLayout) {
    // Multisets keep repeated numbers, so a control number used twice in a template differs from a
    // single row instead of merging with it.
    std::map<int, std::multiset<int>> numbered;
    std::map<int, int> statics;
    for (const Row& row : kRows) {
        if (row.id != kNoId) numbered[row.tpl].insert(row.id);
        if (IsStatic(row.kind)) ++statics[row.tpl];
    }
    for (const DialogTemplate* t : res::AllTemplates()) {
        SCOPED_TRACE("template " + std::to_string(t->id));
        std::multiset<int> actual;
        int actualStatics = 0;
        for (const ControlTemplate& c : t->controls) {
            if (c.id != kNoId) actual.insert(c.id);
            if (IsStatic(c.kind)) ++actualStatics;
        }
        // A template without rows, such as 137, gets an empty set and a zero count from
        // operator[], so it must have neither numbered controls nor statics.
        EXPECT_EQ(actual, numbered[t->id]);
        const auto unlisted = kUnlistedStatics.find(t->id);
        // For template 146 this is 11 listed labels plus 7 unlisted ones, 18 in total.
        EXPECT_EQ(actualStatics, statics[t->id] + (unlisted != kUnlistedStatics.end() ? unlisted->second : 0));
    }
}

// In a Windows dialog the Tab key follows the order of the controls in the template, so changing
// that order changes how the keyboard moves through the page.
TEST(DialogTemplates, KeepTheTabOrder) {
    std::map<int, std::vector<const Row*>> byTemplate;
    for (const Row& row : kRows) {
        // For most templates only numbered controls are kept, as the place of a label among them
        // is not fixed. The stored pointers stay valid because kRows lives as long as the program.
        if (row.id != kNoId || kFullyOrdered.count(row.tpl) != 0) byTemplate[row.tpl].push_back(&row);
    }
    for (const auto& [id, rows] : byTemplate) {
        SCOPED_TRACE("template " + std::to_string(id));
        const DialogTemplate* t = res::FindTemplate(id);
        ASSERT_NE(t, nullptr);
        // Starts below the first index, so a row matching control 0 passes the strict comparison.
        int previous = -1;
        for (const Row* row : rows) {
            const int index = FindIndex(*t, *row);
            ASSERT_GE(index, 0) << Describe(*row);
            // Only rising order is asked for, so unlisted controls may stand between two rows.
            EXPECT_GT(index, previous) << Describe(*row) << " is out of order";
            previous = index;
        }
        if (kFullyOrdered.count(id) != 0) {
            // Rising indexes plus equal counts leave no gaps: row n must then be control n. For
            // the main window that means 11 rows for 11 controls.
            EXPECT_EQ(rows.size(), t->controls.size());
        }
    }
}

// Expected frame data of one template, apart from its controls. The width is exact, while the
// height is a range whose two ends are equal in most rows.
struct Header {
    int id;
    DialogKind kind;
    const char* caption;
    const char* font;
    int points;
    int cx;
    int cyMin, cyMax;  // the hide switch and panel LED pages may be 180 to 183 high
};

// One row per template: 100, 102, 129 and the 25 numbers from 130 to 154. A new template needs a
// row here, or the size check in CaptionFontKindAndSize fails.
const Header kHeaders[] = {
    {100, DialogKind::Popup, "バージョン情報 tr-mx8qn-l_tool", "MS UI Gothic", 9, 170, 62, 62},
    {102, DialogKind::Popup, "TR-MX8QN-L ComTool", "MS UI Gothic", 9, 319, 437, 437},
    {129, DialogKind::Popup, "Serial Port Select", "MS Shell Dlg", 8, 148, 57, 57},
    {130, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 180, 183},
    {131, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 180, 180},
    {132, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 183, 183},
    {133, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 182, 182},
    {134, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 182, 182},
    {135, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 182, 182},
    {136, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 183, 183},
    {137, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 183, 183},
    {138, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 183, 183},
    {139, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 183, 183},
    {140, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 183, 183},
    {141, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 183, 183},
    {142, DialogKind::Child, "", "MS Shell Dlg", 8, 338, 183, 183},
    {143, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 183, 183},
    {144, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 182, 182},
    {145, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 183, 183},
    {146, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 188, 188},
    {147, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 183, 183},
    {148, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 182, 182},
    {149, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 182, 182},
    {150, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 180, 180},
    {151, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 180, 180},
    {152, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 180, 183},
    {153, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 180, 180},
    {154, DialogKind::Child, "", "MS Shell Dlg", 8, 316, 180, 180},
};

// Pins both ways of reaching a template, the full list and the lookup by number, to the same set.
TEST(DialogTemplates, ListIsCompleteAndInNumberOrder) {
    std::vector<int> expected = {100, 102, 129};
    // Adds the 25 child pages, which brings the expected list to 28 numbers.
    for (int id = 130; id <= 154; ++id) expected.push_back(id);
    std::vector<int> actual;
    for (const DialogTemplate* t : res::AllTemplates()) {
        ASSERT_NE(t, nullptr);
        actual.push_back(t->id);
    }
    EXPECT_EQ(actual, expected);
    for (int id : expected) {
        const DialogTemplate* t = res::FindTemplate(id);
        ASSERT_NE(t, nullptr) << id;
        EXPECT_EQ(t->id, id);
    }
    // Numbers just outside the used ranges must not be found, nor must 1000, which is a control
    // number and not a template.
    for (int id : {0, 101, 128, 155, 1000}) EXPECT_EQ(res::FindTemplate(id), nullptr) << id;
}

TEST(DialogTemplates, CaptionFontKindAndSize) {
    // The rows have distinct numbers and each must be found, so equal counts mean that no template
    // is left without a row.
    ASSERT_EQ(std::size(kHeaders), res::AllTemplates().size());
    for (const Header& h : kHeaders) {
        SCOPED_TRACE("template " + std::to_string(h.id));
        const DialogTemplate* t = res::FindTemplate(h.id);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, h.kind);
        EXPECT_EQ(t->caption, h.caption);
        EXPECT_EQ(t->fontName, h.font);
        EXPECT_EQ(t->fontPoints, h.points);
        EXPECT_EQ(t->rect.cx, h.cx);
        // Equal limits make this an exact check; for 130 and 152 a height from 180 to 183 is
        // accepted.
        EXPECT_GE(t->rect.cy, h.cyMin);
        EXPECT_LE(t->rect.cy, h.cyMax);
    }
    // The main window stands at the origin and is not centred.
    EXPECT_EQ(res::FindTemplate(102)->rect.x, 0);
    EXPECT_EQ(res::FindTemplate(102)->rect.y, 0);
}

TEST(DialogTemplates, ArgumentFreePagesAreEmpty) {
    // These pages belong to the commands IA1, IRS, N and IRT in the command table.
    for (int id : {137, 147, 148, 153}) {
        const DialogTemplate* t = res::FindTemplate(id);
        ASSERT_NE(t, nullptr) << id;
        EXPECT_TRUE(t->controls.empty()) << id;
    }
}

TEST(DialogTemplates, ControlNumbersAreUniqueWithinATemplate) {
    for (const DialogTemplate* t : res::AllTemplates()) {
        // A new set for each template, since numbers such as 1000 are reused from one template to
        // the next.
        std::set<int> seen;
        for (const ControlTemplate& c : t->controls) {
            // Statics all share kNoId, so counting them would report false repeats.
            if (c.id == kNoId) continue;
            EXPECT_TRUE(seen.insert(c.id).second) << "template " << t->id << " repeats control " << c.id;
        }
    }
}

// An up-down with automatic buddy takes the window created just before it as its partner. Putting
// a label or another control between the edit and the spin would attach the spin to the wrong
// window.
TEST(DialogTemplates, AutoBuddySpinsFollowAnEdit) {
    int autoBuddies = 0;
    for (const DialogTemplate* t : res::AllTemplates()) {
        for (std::size_t i = 0; i < t->controls.size(); ++i) {
            const ControlTemplate& c = t->controls[i];
            if ((c.style & res::kAutoBuddy) == 0) continue;
            ++autoBuddies;
            EXPECT_EQ(c.kind, kSpin) << "template " << t->id << " control " << c.id;
            // Needed before i - 1 is used: at i = 0 the unsigned subtraction would wrap to a huge
            // index.
            ASSERT_GT(i, 0u) << "template " << t->id << " control " << c.id;
            EXPECT_EQ(t->controls[i - 1].kind, kEdit) << "template " << t->id << " control " << c.id;
        }
    }
    // The exact count also keeps the test from passing merely because no spin has the style any
    // more.
    EXPECT_EQ(autoBuddies, 2);  // strength (145) and gradation (154)
}

TEST(DialogTemplates, AlignedSpinsTouchTheirEdit) {
    // A spin against its buddy's right edge starts where the edit to its left ends.
    for (const DialogTemplate* t : res::AllTemplates()) {
        for (const ControlTemplate& spin : t->controls) {
            // Spins without kAlignRight are skipped because they keep the place given in the
            // template, as the V spins of 141 and 144 do.
            if (spin.kind != kSpin || (spin.style & res::kAlignRight) == 0) continue;
            // Takes the first edit in template order on the same line and to the left. In 144 the
            // aligned spins are those of the left column, so there is just one candidate for each.
            const auto edit = std::find_if(t->controls.begin(), t->controls.end(), [&](const ControlTemplate& c) {
                return c.kind == kEdit && c.rect.y == spin.rect.y && c.rect.x < spin.rect.x;
            });
            ASSERT_NE(edit, t->controls.end()) << "template " << t->id << " spin " << spin.id;
            // Up to 2 units of gap are allowed. In 133 the edit ends at 54 + 60 = 114, where the
            // spin starts; in 145 it ends at 48 + 40 = 88 and the spin starts at 90.
            EXPECT_LE(spin.rect.x - (edit->rect.x + edit->rect.cx), 2) << "template " << t->id << " spin " << spin.id;
        }
    }
}

// A drop-down list covers its closed box only, until it drops.
res::Rect Footprint(const ControlTemplate& c) {
    res::Rect r = c.rect;
    // A list's template height includes the dropped part. Command list 1002 is 354 high at y = 30
    // and would cover the frame at y = 54; cut to 14 it ends at 44. The minimum leaves a smaller
    // height as it is.
    if (c.kind == kList) r.cy = std::min(r.cy, 14);
    return r;
}

// The comparisons are strict, so controls that merely touch do not overlap: in 133 the edit ends
// at 114 and the spin begins at 114. This is what allows spins to sit against their edits.
bool Overlap(const res::Rect& a, const res::Rect& b) {
    return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

// Hidden and disabled controls are tested like visible ones, so a control that a page shows later
// does not land on another.
TEST(DialogTemplates, ControlsStayInsideAndApart) {
    for (const DialogTemplate* t : res::AllTemplates()) {
        for (std::size_t i = 0; i < t->controls.size(); ++i) {
            const ControlTemplate& a = t->controls[i];
            const res::Rect ra = Footprint(a);
            EXPECT_GE(ra.x, 0) << "template " << t->id << " control " << a.id << " " << a.text;
            EXPECT_GE(ra.y, 0) << "template " << t->id << " control " << a.id << " " << a.text;
            // Ending exactly on the dialog's edge is accepted.
            EXPECT_LE(ra.x + ra.cx, t->rect.cx) << "template " << t->id << " control " << a.id << " " << a.text;
            EXPECT_LE(ra.y + ra.cy, t->rect.cy) << "template " << t->id << " control " << a.id << " " << a.text;
            // Starting at i + 1 compares each pair once and never a control with itself.
            for (std::size_t k = i + 1; k < t->controls.size(); ++k) {
                const ControlTemplate& b = t->controls[k];
                EXPECT_FALSE(Overlap(ra, Footprint(b)))
                    << "template " << t->id << ": " << a.id << " \"" << a.text << "\" overlaps " << b.id << " \""
                    << b.text << "\"";
            }
        }
    }
}

TEST(DialogTemplates, LabelsAreOneLineAndWideEnough) {
    for (const DialogTemplate* t : res::AllTemplates()) {
        for (const ControlTemplate& c : t->controls) {
            if (c.kind != kLabel) continue;
            SCOPED_TRACE("template " + std::to_string(t->id) + " \"" + std::string(c.text) + "\"");
            // Eight dialog units are the height of one line of text, so a taller label would mean
            // room for a second line.
            EXPECT_EQ(c.rect.cy, 8);
            const auto codePoints = restest::DecodeUtf8(c.text);
            // The value is read only after this check, because dereferencing an empty optional is
            // undefined.
            ASSERT_TRUE(codePoints.has_value());
            // At least 3.5 dialog units per half-width character and 6.5 per full-width one.
            int halfUnits = 0;
            // Counts in half units to stay with integers: 3.5 becomes 7 and 6.5 becomes 13, and
            // the width is doubled to match. U+FF61 to U+FF9F are the half-width forms, where a
            // voicing mark is a character of its own. "ID" needs 14 and its width of 8 gives 16;
            // seven full-width characters need 91 and a width of 48 gives 96.
            for (char32_t cp : *codePoints) halfUnits += (cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F)) ? 7 : 13;
            EXPECT_GE(2 * c.rect.cx, halfUnits) << "width " << c.rect.cx;
        }
    }
}

// States the styles that go with a kind in each template, including the bits that kRows may leave
// out.
TEST(DialogTemplates, StylesFollowTheKind) {
    for (const DialogTemplate* t : res::AllTemplates()) {
        for (const ControlTemplate& c : t->controls) {
            SCOPED_TRACE("template " + std::to_string(t->id) + " control " + std::to_string(c.id));
            const bool tabStop = (c.style & res::kTabStop) != 0;
            switch (c.kind) {
            case ControlKind::DropDownList:
                EXPECT_TRUE(tabStop);
                EXPECT_NE(c.style & res::kVScroll, 0u);
                break;
            case ControlKind::Edit:
                EXPECT_TRUE(tabStop);
                EXPECT_EQ(c.style & kBox, kBox);
                // These bits belong to multi-line editing, so they are allowed in the log of the
                // main window but not in a single-line edit.
                EXPECT_EQ(c.style & (res::kVScroll | res::kHScroll | res::kWantReturn), 0u);
                break;
            case ControlKind::MultiLineEdit:
            case ControlKind::PushButton:
            case ControlKind::DefaultPushButton:
                EXPECT_TRUE(tabStop);
                break;
            case ControlKind::UpDown:
                // Focus stays in the edit beside the spin: the arrow keys work from there through
                // kArrowKeys, so the spin needs no tab stop of its own.
                EXPECT_FALSE(tabStop);
                EXPECT_EQ(c.style & kSpinBase, kSpinBase);
                EXPECT_EQ(c.style & res::kNoThousands, 0u);  // no page turns the grouping off
                break;
            case ControlKind::Static:
            case ControlKind::BlackFrame:
            case ControlKind::Icon:
                EXPECT_FALSE(tabStop);
                // Compares two conditions at once: a label or icon must have no number, and a
                // black frame must have one.
                EXPECT_EQ(c.id == kNoId, c.kind != ControlKind::BlackFrame);
                break;
            }
            // Read-only comes from the main window's initialisation, not from a template.
            EXPECT_EQ(c.style & res::kReadOnly, 0u);
        }
    }
}

// Each value edit of the register page has "(HEX)" on its right, hidden with it.
TEST(DialogTemplates, RegisterEditsCarryAHexLabel) {
    const DialogTemplate* t = res::FindTemplate(146);
    ASSERT_NE(t, nullptr);
    int hexLabels = 0;
    // Each comparison yields 0 or 1, so the sum is the number of "(HEX)" labels.
    for (const ControlTemplate& c : t->controls) hexLabels += c.kind == kLabel && c.text == "(HEX)";
    EXPECT_EQ(hexLabels, 7);
    // The numbers 1041 to 1047 are consecutive and cover just the value edits; the file name edit,
    // 1027, lies outside the range and carries no such label.
    for (int id = 1041; id <= 1047; ++id) {
        SCOPED_TRACE("edit " + std::to_string(id));
        const auto edit = std::find_if(t->controls.begin(), t->controls.end(),
                                       [id](const ControlTemplate& c) { return c.id == id; });
        ASSERT_NE(edit, t->controls.end());
        const int right = edit->rect.x + edit->rect.cx;
        int matches = 0;
        for (const ControlTemplate& c : t->controls) {
            if (c.kind != kLabel || c.text != "(HEX)") continue;
            // The label may start at most 8 units after the edit's right edge. For 1041 this is 78
            // + 40 = 118, so x from 118 to 126 is accepted.
            if (c.rect.x < right || c.rect.x > right + 8) continue;
            // The label must lie within the edit's height: 8 units inside 14 leave up to 6 units
            // of play.
            if (c.rect.y < edit->rect.y || c.rect.y + c.rect.cy > edit->rect.y + edit->rect.cy) continue;
            ++matches;
            // An edit and its label must be hidden together, or a lone "(HEX)" would stay on the
            // page; 1041 starts hidden and so must its label.
            EXPECT_EQ(c.style & res::kHidden, edit->style & res::kHidden);
        }
        // With seven labels in total and one for each of the seven edits, none is left over or
        // shared.
        EXPECT_EQ(matches, 1);
    }
}

// Half-width and full-width katakana are different texts; check the code points.
TEST(DialogTemplates, KanaWidthIsKept) {
    // A label is identified by template and position, because statics have no number. The expected
    // text is given as code points, which makes the two widths visible where the glyphs look
    // alike.
    struct KanaRow {
        int tpl;
        int x, y;
        std::u32string codePoints;
    };
    // The same word shows the difference: in 138 it takes four half-width code points, the voicing
    // mark being separate, while in 150 it takes three full-width ones.
    const KanaRow rows[] = {
        {135, 6, 60, U"\uFF83\uFF70\uFF8C\uFF9E\uFF99\u756A\u53F7"},  // ﾃｰﾌﾞﾙ番号
        {138, 12, 36, U"\uFF93\uFF70\uFF84\uFF9E"},                   // ﾓｰﾄﾞ
        {150, 12, 36, U"\u30E2\u30FC\u30C9"},                         // モード
        {144, 12, 12, U"\uFF7B\uFF72\uFF7D\uFF9E\u0020\u0031"},       // ｻｲｽﾞ 1
        {131, 21, 20, U"\u30B3\u30DE\u30F3\u30C9\u6587\u5B57\u5217"},  // コマンド文字列
    };
    for (const KanaRow& row : rows) {
        const DialogTemplate* t = res::FindTemplate(row.tpl);
        ASSERT_NE(t, nullptr);
        const auto label = std::find_if(t->controls.begin(), t->controls.end(), [&](const ControlTemplate& c) {
            return c.kind == kLabel && c.rect.x == row.x && c.rect.y == row.y;
        });
        ASSERT_NE(label, t->controls.end()) << row.tpl;
        // The decoder returns an optional, so text that cannot be decoded compares unequal here
        // instead of being dereferenced.
        EXPECT_EQ(restest::DecodeUtf8(label->text), row.codePoints) << row.tpl;
    }
}

// Covers captions and font names as well as control texts; empty captions, which the child pages
// have, must count as valid.
TEST(DialogTemplates, EveryTextIsValidUtf8) {
    for (const DialogTemplate* t : res::AllTemplates()) {
        EXPECT_TRUE(restest::IsValidUtf8(t->caption)) << t->id;
        EXPECT_TRUE(restest::IsValidUtf8(t->fontName)) << t->id;
        for (const ControlTemplate& c : t->controls) {
            EXPECT_TRUE(restest::IsValidUtf8(c.text)) << "template " << t->id << " control " << c.id;
        }
    }
}

TEST(StringResources, AboutMenuEntryAndNothingElse) {
    // In a Windows menu the "&" marks the next letter as the access key, so it is part of the
    // stored text and must be kept.
    EXPECT_EQ(res::LoadString(101), "バージョン情報 tr-mx8qn-l_tool(&A)...");
    EXPECT_TRUE(restest::IsValidUtf8(res::LoadString(101)));
    // Strings have their own numbering: 100, 102 and 129 are templates, yet they must give an
    // empty string, as unknown numbers do.
    for (int id : {0, 100, 102, 128, 129}) EXPECT_TRUE(res::LoadString(id).empty()) << id;
}

// Tests the checker that the other tests rely on: if it accepted malformed bytes, their UTF-8
// checks would pass without proving anything.
TEST(Utf8Check, RejectsBrokenSequences) {
    const std::string_view bad[] = {
        "\xE3\x83",          // truncated
        "\xC0\xAF",          // overlong "/"
        "\xED\xA0\x80",      // surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xFF",              // no lead byte
        "a\x80",             // stray continuation byte
    };
    for (std::string_view text : bad) EXPECT_FALSE(restest::IsValidUtf8(text)) << testing::PrintToString(text);
    // Also confirms that good input decodes properly: a half-width kana and a kanji, three bytes
    // each in UTF-8, must give exactly two code points.
    EXPECT_EQ(restest::DecodeUtf8("ｱ色"), std::u32string(U"\uFF71\u8272"));
}

}  // namespace
