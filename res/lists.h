#pragma once
// The entries of every drop-down list but the command list (res/commands.h),
// as data. Pages fill their lists from here in the order given.
#include <array>
#include <span>
#include <string_view>

namespace res {

using Entries = std::span<const std::string_view>;

// Main window (template 102).
extern const std::array<std::string_view, 22> kIdEntries;        // "0".."9","A".."F","a".."f"
extern const std::array<std::string_view, 2> kSetReqEntries;     // "Set", "Req"
inline constexpr int kPortCount = 16;                            // "COM1".."COM16"

// Shared page lists.
extern const std::array<std::string_view, 5> kChannelEntries;    // "0".."4"
extern const std::array<std::string_view, 2> kOnOffEntries;      // "OFF", "ON"

// Gamma table, test pattern and gradation pages.
extern const std::array<std::string_view, 4> kGammaColourEntries;     // "ALL","Red","Green","Blue"
extern const std::array<std::string_view, 4> kGammaTableEntries;      // "A".."D"
extern const std::array<std::string_view, 5> kPatternEntries;
extern const std::array<std::string_view, 4> kGradationColourEntries; // "All","Red","Green","Blue"

// Mode and clock, DVI screen mode, size pages.
extern const std::array<std::string_view, 2> kModeEntries;            // "4K", "2K"
extern const std::array<std::string_view, 2> kClockModeEntries;
extern const std::array<std::string_view, 2> kOutputMethodEntries;
extern const std::array<std::string_view, 4> kScreenModeEntries;      // "8bit Single".."12bit Dual"
extern const std::array<std::string_view, 3> kJudgementEntries;
extern const std::array<std::string_view, 2> kSettingMethodEntries;
extern const std::array<std::string_view, 4> kFourSizeEntries;        // "ｻｲｽﾞ1".."ｻｲｽﾞ4"

// Block pages.
extern const std::array<std::string_view, 5> kGammaTableNumberEntries; // "A","B","C","全ﾃｰﾌﾞﾙ","現在のﾃｰﾌﾞﾙを直接"
extern const std::array<std::string_view, 2> kTargetKindEntries;       // "CPU/MEM/FPGA", "I2C"
extern const std::array<std::string_view, 26> kI2cDeviceEntries;
extern const std::array<std::string_view, 3> kDataSizeEntries;         // "8bit","16bit","32bit"

}  // namespace res
