/*
 * Compares the entries of the drop-down lists, the command labels among them, with expected texts
 * in order. Lists() pairs each real list with its expected entries, and two tests walk those
 * pairs: one for content and position, one for entries that are non-empty, distinct and valid
 * UTF-8. The remaining tests pin single positions that carry meaning, such as the device numbers
 * sent on the command line. Order matters throughout, because an entry is identified by its index.
 */
#include "res/lists.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "res/commands.h"
#include "utf8_check.h"

namespace {

// The command list's entries, as the main window adds them.
res::Entries CommandLabels() {
    // Built on the first call and kept until the program ends, so an Entries that merely refers to
    // the labels stays usable after the return.
    static const std::vector<std::string_view> labels = [] {
        std::vector<std::string_view> all;
        for (const res::Command& command : res::kCommands) all.push_back(command.label);
        return all;
    }();
    return labels;
}

// One list under test; name serves only to identify it in a failure message.
struct ListRow {
    const char* name;
    res::Entries actual;
    std::vector<std::string_view> expected;
};

std::vector<ListRow> Lists() {
    return {
        {"ID", res::kIdEntries, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A",
                                 "B", "C", "D", "E", "F", "a", "b", "c", "d", "e", "f"}},
        {"command",
         CommandLabels(),
         {"Hide切り替え Ch-R",       "Hide切り替え Ch-G",     "Hide切り替え Ch-B",
          "ID変更",                  "ｵﾌｾｯﾄ Ch-R ON/OFF 値",  "ｵﾌｾｯﾄ Ch-G ON/OFF 値",
          "ｵﾌｾｯﾄ Ch-B ON/OFF 値",    "ｹﾞｲﾝ Ch-R ON/OFF 値",   "ｹﾞｲﾝ Ch-G ON/OFF 値",
          "ｹﾞｲﾝ Ch-B ON/OFF 値",     "ｶﾞﾝﾏﾃｰﾌﾞﾙ切替",         "ﾃｽﾄﾊﾟﾀｰﾝ切替",
          "ﾓﾃﾞﾙ名の取得",            "ﾓｰﾄﾞ切替",              "ｸﾛｯｸ切替",
          "ｻｲｽﾞ判定方式切替",        "ｻｲｽﾞ切替",              "EDID切替",
          "ｻｲｽﾞ値書替",              "ｶﾞﾝﾏﾃｰﾌﾞﾙ書替 R",       "ｶﾞﾝﾏﾃｰﾌﾞﾙ書替 G",
          "ｶﾞﾝﾏﾃｰﾌﾞﾙ書替 B",         "画像処理強度切替",      "指定ChのDVI画面ﾓｰﾄﾞ設定",
          "指定ChのLUT書替",         "ﾊﾟﾈﾙ7SEG LED ON/OFF",   "TR-MX8QN-Lのﾚｼﾞｽﾀｱｸｾｽ",
          "設定値ﾘｾｯﾄ",              "TR-MX8QN-Lﾘｾｯﾄ",        "通信確認ｺﾏﾝﾄﾞ",
          "Flash Write",             "ﾃｽﾄﾊﾟﾀｰﾝ階調変更",      "ﾃﾞﾊﾞｯｸﾞ画面"}},
        {"Set/Req", res::kSetReqEntries, {"Set", "Req"}},
        {"channel", res::kChannelEntries, {"0", "1", "2", "3", "4"}},
        {"ON/OFF", res::kOnOffEntries, {"OFF", "ON"}},
        {"gamma colour", res::kGammaColourEntries, {"ALL", "Red", "Green", "Blue"}},
        {"gamma table", res::kGammaTableEntries, {"A", "B", "C", "D"}},
        {"pattern", res::kPatternEntries, {"ﾃｽﾄﾊﾟﾀｰﾝOFF", "ﾌﾞﾗｯｸﾊﾞｯｸ", "ﾌﾞﾙｰﾊﾞｯｸ", "ｶﾗｰﾊﾞｰ", "ｸﾛｽﾊｯﾁ"}},
        {"gradation colour", res::kGradationColourEntries, {"All", "Red", "Green", "Blue"}},
        {"mode", res::kModeEntries, {"4K", "2K"}},
        {"clock mode", res::kClockModeEntries, {"ﾏｽﾀｰｸﾛｯｸ", "個別ｸﾛｯｸ"}},
        {"output method", res::kOutputMethodEntries, {"Nerovaﾌﾟﾛｼﾞｪｸﾀｰのみ出力", "全て強制出力"}},
        {"screen mode", res::kScreenModeEntries, {"8bit Single", "8bit Dual", "10bit Dual", "12bit Dual"}},
        {"judgement method",
         res::kJudgementEntries,
         {"IG接続時EDID判定を使用しない", "ﾌﾟﾛｼﾞｪｸﾀのEDIDをｽﾙｰする", "TR-MX8QN-LのEDIDを使用する"}},
        {"setting method", res::kSettingMethodEntries, {"4種類から選択", "ｻｲｽﾞを指定"}},
        {"four sizes", res::kFourSizeEntries, {"ｻｲｽﾞ1", "ｻｲｽﾞ2", "ｻｲｽﾞ3", "ｻｲｽﾞ4"}},
        {"gamma table number", res::kGammaTableNumberEntries, {"A", "B", "C", "全ﾃｰﾌﾞﾙ", "現在のﾃｰﾌﾞﾙを直接"}},
        {"target kind", res::kTargetKindEntries, {"CPU/MEM/FPGA", "I2C"}},
        {"I2C device",
         res::kI2cDeviceEntries,
         {"Ch1 Sii1169 Master", "Ch1 Sii1169 Slave",  "Ch2 Sii1169 Master", "Ch2 Sii1169 Slave",
          "Ch3 Sii1169 Master", "Ch3 Sii1169 Slave",  "Ch4 Sii1169 Master", "Ch4 Sii1169 Slave",
          "Ch1 Sii7172 Master", "Ch1 Sii7172 Slave",  "Ch2 Sii7172 Master", "Ch2 Sii7172 Slave",
          "Ch3 Sii7172 Master", "Ch3 Sii7172 Slave",  "Ch4 Sii7172 Master", "Ch4 Sii7172 Slave",
          "Ch1 24LC04",         "Ch2 24LC04",         "Ch3 24LC04",         "Ch4 24LC04",
          "Ch1 EDID",           "Ch2 EDID",           "Ch3 EDID",           "Ch4 EDID",
          "CPU M24256",         "CPU CDCE906"}},
        {"data size", res::kDataSizeEntries, {"8bit", "16bit", "32bit"}},
    };
}

TEST(ListEntries, EveryListHoldsItsEntriesInOrder) {
    for (const ListRow& list : Lists()) {
        SCOPED_TRACE(list.name);
        // Equal sizes are required before indexing both sides. A mismatch ends the whole test, so
        // the lists after it go unchecked in that run.
        ASSERT_EQ(list.actual.size(), list.expected.size());
        for (std::size_t i = 0; i < list.expected.size(); ++i) {
            EXPECT_EQ(list.actual[i], list.expected[i]) << "index " << i;
        }
    }
}

TEST(ListEntries, EntriesAreDistinctValidUtf8) {
    for (const ListRow& list : Lists()) {
        SCOPED_TRACE(list.name);
        // The set is new for each list, since entries need to be distinct only within their own
        // list: "Red" stands in both the gamma colour and the gradation colour lists.
        std::set<std::string_view> seen;
        for (std::string_view entry : list.actual) {
            EXPECT_FALSE(entry.empty());
            // PrintToString is used because it escapes bytes that would not print, which keeps a
            // broken entry legible in the failure text.
            EXPECT_TRUE(restest::IsValidUtf8(entry)) << testing::PrintToString(entry);
            EXPECT_TRUE(seen.insert(entry).second) << "repeated: " << entry;
        }
    }
}

TEST(ListEntries, CatalogueLandmarks) {
    EXPECT_EQ(res::kCommands[30].label, "Flash Write");  // the entry the main window opens on
    // Index 12 is also the position that the command table test gives to code IA1, so label and
    // code are pinned to the same entry.
    EXPECT_EQ(res::kCommands[12].label, "ﾓﾃﾞﾙ名の取得");
    EXPECT_EQ(res::kCommands[32].label, "ﾃﾞﾊﾞｯｸﾞ画面");
    // Half-width katakana, not full-width: ﾓ is U+FF93.
    EXPECT_EQ(restest::DecodeUtf8(res::kCommands[12].label),
              std::u32string(U"\uFF93\uFF83\uFF9E\uFF99\u540D\u306E\u53D6\u5F97"));
    EXPECT_EQ(res::kPortCount, 16);
}

TEST(ListEntries, DeviceNumbersFollowTheListOrder) {
    // The command line carries index + 1: "12" is channel 2's slave transmitter.
    EXPECT_EQ(res::kI2cDeviceEntries[12 - 1], "Ch2 Sii7172 Slave");
    // The per-channel devices fill the first 24 places (8 + 8 + 4 + 4), so the two CPU devices get
    // numbers 25 and 26.
    EXPECT_EQ(res::kI2cDeviceEntries[25 - 1], "CPU M24256");
    EXPECT_EQ(res::kI2cDeviceEntries[26 - 1], "CPU CDCE906");
}

}  // namespace
