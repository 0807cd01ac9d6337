#pragma once
// The resource numbers of the program by name: each dialog template's number
// and the numbers of its controls, one group per template. The templates
// (res/templates.cpp) and every class that binds, reads or clicks a control
// use these names; the number itself is written here only.
//
// A comment gives the label the operator sees beside the control (or its
// text). Controls that are the same control wherever they appear (the
// channel list, the block pages' file rows) are declared once and named in
// each group that has them; a number that means different controls on
// different templates (1000, 1020, 1025, ...) has a name in each group.

namespace res {

// The About box: its only control is OK (1).
namespace about_box {
inline constexpr int kTemplate = 100;
}  // namespace about_box

namespace main_window {
inline constexpr int kTemplate = 102;
inline constexpr int kIdList = 1000;         // "ID"
inline constexpr int kSetReqList = 1006;     // "Set/Req"
inline constexpr int kCommandList = 1002;    // "Command"
inline constexpr int kClearButton = 1012;    // "Clear"
inline constexpr int kExecuteButton = 1007;  // "Execute"
inline constexpr int kLogPane = 1008;        // the log pane, no label
inline constexpr int kPageFrame = 1003;      // the frame the pages lie over, no label
// The string of the About entry the window adds to its system menu.
inline constexpr int kAboutMenuText = 101;
}  // namespace main_window

namespace port_select {
inline constexpr int kTemplate = 129;
inline constexpr int kPortList = 1000;  // "COM1" to "COM16", no label
}  // namespace port_select

// ---- Shared by several command pages ------------------------------------------

// The channel list, "Ch" ("0" to "4").
inline constexpr int kChannelList = 1000;

// The file rows of the pages that move raw blocks: a send file's edit and
// its browse button, a receive file's edit and its browse button.
namespace file_rows {
inline constexpr int kSendFileEdit = 1025;       // "送信ﾌｧｲﾙ名"
inline constexpr int kSendFileBrowse = 1026;     // "参照"
inline constexpr int kReceiveFileEdit = 1027;    // "受信ﾌｧｲﾙ名"
inline constexpr int kReceiveFileBrowse = 1028;  // "参照"
}  // namespace file_rows

// ---- Command pages ------------------------------------------------------------

// The commands without arguments: pages without controls.
namespace no_argument {
inline constexpr int kModelNameTemplate = 137;      // the model name
inline constexpr int kSettingsResetTemplate = 147;  // the settings reset
inline constexpr int kLinkCheckTemplate = 148;      // the link check
inline constexpr int kUnitResetTemplate = 153;      // the unit reset
}  // namespace no_argument

namespace hide_switch {
inline constexpr int kTemplate = 130;
using res::kChannelList;                // "Ch"
inline constexpr int kOnOffList = 1013;  // "ON/OFF"
}  // namespace hide_switch

namespace debug_page {
inline constexpr int kTemplate = 131;
inline constexpr int kCommandEdit = 1010;  // "コマンド文字列"
}  // namespace debug_page

namespace id_change {
inline constexpr int kTemplate = 132;
inline constexpr int kNewIdList = 1000;  // "ID"
}  // namespace id_change

// Offset and gain: two templates with the same controls.
namespace offset_gain {
inline constexpr int kOffsetTemplate = 133;
inline constexpr int kGainTemplate = 134;
using res::kChannelList;                // "Ch"
inline constexpr int kOnOffList = 1013;  // "ON/OFF"
inline constexpr int kValueEdit = 1015;  // "ｵﾌｾｯﾄ値" (offset), "ｹﾞｲﾝ値" (gain)
inline constexpr int kValueSpin = 1016;  // its up-down
}  // namespace offset_gain

namespace gamma_switch {
inline constexpr int kTemplate = 135;
using res::kChannelList;                 // "Ch"
inline constexpr int kColourList = 1017;  // "色"
inline constexpr int kTableList = 1018;   // "ﾃｰﾌﾞﾙ番号"
}  // namespace gamma_switch

namespace test_pattern {
inline constexpr int kTemplate = 136;
using res::kChannelList;                  // "Ch"
inline constexpr int kPatternList = 1019;  // "ﾊﾟﾀｰﾝ"
}  // namespace test_pattern

namespace mode_switch {
inline constexpr int kTemplate = 138;
using res::kChannelList;               // "Ch"
inline constexpr int kModeList = 1020;  // "ﾓｰﾄﾞ"
}  // namespace mode_switch

namespace clock_switch {
inline constexpr int kTemplate = 139;
inline constexpr int kClockModeList = 1020;     // "ｸﾛｯｸﾓｰﾄﾞ"
inline constexpr int kOutputMethodList = 1021;  // "出力方式"
}  // namespace clock_switch

namespace size_judgement {
inline constexpr int kTemplate = 140;
using res::kChannelList;                 // "Ch"
inline constexpr int kMethodList = 1020;  // "判定方式"
}  // namespace size_judgement

namespace size_switch {
inline constexpr int kTemplate = 141;
using res::kChannelList;                     // "Ch"
inline constexpr int kMethodList = 1020;      // "設定方式"
inline constexpr int kStoredSizeList = 1022;  // "4種類から選択時のｻｲｽﾞ"
inline constexpr int kHSizeEdit = 1023;       // "Hｻｲｽﾞ" under "ｻｲｽﾞ指定時のｻｲｽﾞ"
inline constexpr int kHSizeSpin = 1024;       // its up-down
inline constexpr int kVSizeEdit = 1025;       // "Vｻｲｽﾞ"
inline constexpr int kVSizeSpin = 1026;       // its up-down
}  // namespace size_switch

// The EDID page and the LUT page: two templates with the same controls.
namespace channel_table {
inline constexpr int kEdidTemplate = 142;
inline constexpr int kLutTemplate = 151;
using res::kChannelList;               // "Ch"
using file_rows::kSendFileEdit;        // "送信ﾌｧｲﾙ名"
using file_rows::kSendFileBrowse;      // "参照"
using file_rows::kReceiveFileEdit;     // "受信ﾌｧｲﾙ名"
using file_rows::kReceiveFileBrowse;   // "参照"
}  // namespace channel_table

namespace gamma_rewrite {
inline constexpr int kTemplate = 143;
inline constexpr int kTableList = 1018;  // "ﾃｰﾌﾞﾙ番号"
using res::kChannelList;                // "Ch"
using file_rows::kSendFileEdit;         // "送信ﾌｧｲﾙ名"
using file_rows::kSendFileBrowse;       // "参照"
using file_rows::kReceiveFileEdit;      // "受信ﾌｧｲﾙ名"
using file_rows::kReceiveFileBrowse;    // "参照"
}  // namespace gamma_rewrite

// Four rows, "ｻｲｽﾞ 1" to "ｻｲｽﾞ 4", each an "Hｻｲｽﾞ" and a "Vｻｲｽﾞ" edit with
// its up-down. Size 1 is numbered above the others.
namespace size_values {
inline constexpr int kTemplate = 144;
inline constexpr int kSize1HEdit = 1035;
inline constexpr int kSize1HSpin = 1037;
inline constexpr int kSize1VEdit = 1036;
inline constexpr int kSize1VSpin = 1038;
inline constexpr int kSize2HEdit = 1027;
inline constexpr int kSize2HSpin = 1028;
inline constexpr int kSize2VEdit = 1029;
inline constexpr int kSize2VSpin = 1030;
inline constexpr int kSize3HEdit = 1031;
inline constexpr int kSize3HSpin = 1032;
inline constexpr int kSize3VEdit = 1033;
inline constexpr int kSize3VSpin = 1034;
inline constexpr int kSize4HEdit = 1039;
inline constexpr int kSize4HSpin = 1040;
inline constexpr int kSize4VEdit = 1041;
inline constexpr int kSize4VSpin = 1042;
}  // namespace size_values

namespace strength {
inline constexpr int kTemplate = 145;
using res::kChannelList;                   // "Ch"
inline constexpr int kStrengthEdit = 1052;  // "強度"
inline constexpr int kStrengthSpin = 1053;  // its up-down
}  // namespace strength

namespace register_access {
inline constexpr int kTemplate = 146;
inline constexpr int kTargetList = 1000;            // "ﾃﾞﾊﾞｲｽ"
inline constexpr int kI2cDeviceList = 1040;         // "I2Cﾃﾞﾊﾞｲｽ"
inline constexpr int kDataSizeList = 1051;          // "ﾃﾞｰﾀｻｲｽﾞ"
inline constexpr int kI2cSlaveAddressEdit = 1041;   // "I2Cｽﾚｰﾌﾞｱﾄﾞﾚｽ", hidden
inline constexpr int kI2cSubAddressEdit = 1042;     // "I2Cｻﾌﾞｱﾄﾞﾚｽ"
inline constexpr int kI2cWriteDataEdit = 1043;      // "I2C書き込みﾃﾞｰﾀ"
inline constexpr int kI2cReadLengthEdit = 1044;     // "I2C読み出し長"
inline constexpr int kCpuAddressEdit = 1045;        // "CPUｱﾄﾞﾚｽ"
inline constexpr int kCpuWriteDataEdit = 1046;      // "CPU書き込みﾃﾞｰﾀ"
inline constexpr int kCpuReadLengthEdit = 1047;     // "CPU読み出し長"
using file_rows::kReceiveFileEdit;                  // "受信ﾌｧｲﾙ名"
using file_rows::kReceiveFileBrowse;                // "参照"
}  // namespace register_access

namespace flash_write {
inline constexpr int kTemplate = 149;
inline constexpr int kAddressEdit = 1049;  // "Write Address" "(HEX)"
inline constexpr int kSizeEdit = 1050;     // "Write Size" "(DEC)"
using file_rows::kSendFileEdit;           // "Write File Name"
using file_rows::kSendFileBrowse;         // "Ref"
using file_rows::kReceiveFileEdit;        // "Read File Name", disabled
using file_rows::kReceiveFileBrowse;      // "Ref", disabled
}  // namespace flash_write

namespace screen_mode {
inline constexpr int kTemplate = 150;
using res::kChannelList;               // "Ch"
inline constexpr int kModeList = 1020;  // "モード"
}  // namespace screen_mode

namespace panel_led {
inline constexpr int kTemplate = 152;
inline constexpr int kOnOffList = 1013;  // "ON/OFF"
}  // namespace panel_led

namespace gradation {
inline constexpr int kTemplate = 154;
using res::kChannelList;                 // "Ch"
inline constexpr int kColourList = 1017;  // "色"
inline constexpr int kLevelEdit = 1055;   // "階調"
inline constexpr int kLevelSpin = 1056;   // its up-down
}  // namespace gradation

}  // namespace res
