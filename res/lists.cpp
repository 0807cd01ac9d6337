// The entries of the program's drop-down lists, in the order the pages add them.
#include "res/lists.h"

namespace res {

// Digits, then upper case, then lower case: the index equals the hexadecimal value only up to "F"
// (15). "a" sits at 16, though its value is 10. In all these arrays the size is written out: one
// entry too many fails to compile, but one too few leaves an empty string at the end.
const std::array<std::string_view, 22> kIdEntries = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A",
    "B", "C", "D", "E", "F", "a", "b", "c", "d", "e", "f",
};

const std::array<std::string_view, 2> kSetReqEntries = {"Set", "Req"};

// Text and index agree here: index 3 is "3".
const std::array<std::string_view, 5> kChannelEntries = {"0", "1", "2", "3", "4"};
// OFF comes first, so the index reads as a flag: 0 off, 1 on.
const std::array<std::string_view, 2> kOnOffEntries = {"OFF", "ON"};

const std::array<std::string_view, 4> kGammaColourEntries = {"ALL", "Red", "Green", "Blue"};
const std::array<std::string_view, 4> kGammaTableEntries = {"A", "B", "C", "D"};
const std::array<std::string_view, 5> kPatternEntries = {
    "ﾃｽﾄﾊﾟﾀｰﾝOFF", "ﾌﾞﾗｯｸﾊﾞｯｸ", "ﾌﾞﾙｰﾊﾞｯｸ", "ｶﾗｰﾊﾞｰ", "ｸﾛｽﾊｯﾁ",
};
// Same order as kGammaColourEntries, but spelled "All" rather than "ALL", so a comparison by text
// would tell the two lists apart.
const std::array<std::string_view, 4> kGradationColourEntries = {"All", "Red", "Green", "Blue"};

const std::array<std::string_view, 2> kModeEntries = {"4K", "2K"};
const std::array<std::string_view, 2> kClockModeEntries = {"ﾏｽﾀｰｸﾛｯｸ", "個別ｸﾛｯｸ"};
const std::array<std::string_view, 2> kOutputMethodEntries = {"Nerovaﾌﾟﾛｼﾞｪｸﾀｰのみ出力", "全て強制出力"};
const std::array<std::string_view, 4> kScreenModeEntries = {
    "8bit Single", "8bit Dual", "10bit Dual", "12bit Dual",
};
const std::array<std::string_view, 3> kJudgementEntries = {
    "IG接続時EDID判定を使用しない",
    "ﾌﾟﾛｼﾞｪｸﾀのEDIDをｽﾙｰする",
    "TR-MX8QN-LのEDIDを使用する",
};
const std::array<std::string_view, 2> kSettingMethodEntries = {"4種類から選択", "ｻｲｽﾞを指定"};
// The four sizes meant by the first entry of kSettingMethodEntries; the second entry there takes a
// typed size instead.
const std::array<std::string_view, 4> kFourSizeEntries = {"ｻｲｽﾞ1", "ｻｲｽﾞ2", "ｻｲｽﾞ3", "ｻｲｽﾞ4"};

// Not interchangeable with kGammaTableEntries: indexes 0 to 2 agree, but index 3 is "D" there and
// all tables here, and index 4 exists only here.
const std::array<std::string_view, 5> kGammaTableNumberEntries = {
    "A", "B", "C", "全ﾃｰﾌﾞﾙ", "現在のﾃｰﾌﾞﾙを直接",
};
const std::array<std::string_view, 2> kTargetKindEntries = {"CPU/MEM/FPGA", "I2C"};
// The device number on the command line is the index plus one, two digits.
const std::array<std::string_view, 26> kI2cDeviceEntries = {
    "Ch1 Sii1169 Master",  // 01
    "Ch1 Sii1169 Slave",   // 02
    "Ch2 Sii1169 Master",  // 03
    "Ch2 Sii1169 Slave",   // 04
    "Ch3 Sii1169 Master",  // 05
    "Ch3 Sii1169 Slave",   // 06
    "Ch4 Sii1169 Master",  // 07
    "Ch4 Sii1169 Slave",   // 08
    "Ch1 Sii7172 Master",  // 09
    "Ch1 Sii7172 Slave",   // 10
    "Ch2 Sii7172 Master",  // 11
    "Ch2 Sii7172 Slave",   // 12
    "Ch3 Sii7172 Master",  // 13
    "Ch3 Sii7172 Slave",   // 14
    "Ch4 Sii7172 Master",  // 15
    "Ch4 Sii7172 Slave",   // 16
    "Ch1 24LC04",          // 17
    "Ch2 24LC04",          // 18
    "Ch3 24LC04",          // 19
    "Ch4 24LC04",          // 20
    "Ch1 EDID",            // 21
    "Ch2 EDID",            // 22
    "Ch3 EDID",            // 23
    "Ch4 EDID",            // 24
    "CPU M24256",          // 25
    "CPU CDCE906",         // 26
};
// Each entry doubles the width, 8 << index bits: index 2 gives 32.
const std::array<std::string_view, 3> kDataSizeEntries = {"8bit", "16bit", "32bit"};

}  // namespace res
