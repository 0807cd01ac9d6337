#pragma once
// The main window's command list: every command once, in list order; the
// position in the table is the command index. The command list, the pages'
// templates and codes, the count of commands and the console's listing all
// come from here.
#include <iterator>
#include <string_view>

#include "res/control_ids.h"

namespace res {

struct Command {
    int templateId;          // the template its page is built from
    std::string_view code;   // as the line carries it; "" for the debug page, which sends a typed line
    std::string_view label;  // its entry in the command list, UTF-8
};

inline constexpr Command kCommands[] = {
    {hide_switch::kTemplate, "I00", "Hide切り替え Ch-R"},                      // 0
    {hide_switch::kTemplate, "I01", "Hide切り替え Ch-G"},                      // 1
    {hide_switch::kTemplate, "I02", "Hide切り替え Ch-B"},                      // 2
    {id_change::kTemplate, "I1D", "ID変更"},                                   // 3
    {offset_gain::kOffsetTemplate, "I55", "ｵﾌｾｯﾄ Ch-R ON/OFF 値"},             // 4
    {offset_gain::kOffsetTemplate, "I56", "ｵﾌｾｯﾄ Ch-G ON/OFF 値"},             // 5
    {offset_gain::kOffsetTemplate, "I57", "ｵﾌｾｯﾄ Ch-B ON/OFF 値"},             // 6
    {offset_gain::kGainTemplate, "I58", "ｹﾞｲﾝ Ch-R ON/OFF 値"},                // 7
    {offset_gain::kGainTemplate, "I59", "ｹﾞｲﾝ Ch-G ON/OFF 値"},                // 8
    {offset_gain::kGainTemplate, "I5A", "ｹﾞｲﾝ Ch-B ON/OFF 値"},                // 9
    {gamma_switch::kTemplate, "I73", "ｶﾞﾝﾏﾃｰﾌﾞﾙ切替"},                         // 10
    {test_pattern::kTemplate, "I8D", "ﾃｽﾄﾊﾟﾀｰﾝ切替"},                          // 11
    {no_argument::kModelNameTemplate, "IA1", "ﾓﾃﾞﾙ名の取得"},                  // 12
    {mode_switch::kTemplate, "IC1", "ﾓｰﾄﾞ切替"},                               // 13
    {clock_switch::kTemplate, "ICK", "ｸﾛｯｸ切替"},                              // 14
    {size_judgement::kTemplate, "IE0", "ｻｲｽﾞ判定方式切替"},                    // 15
    {size_switch::kTemplate, "IE1", "ｻｲｽﾞ切替"},                               // 16
    {channel_table::kEdidTemplate, "IE2", "EDID切替"},                         // 17
    {size_values::kTemplate, "IE3", "ｻｲｽﾞ値書替"},                             // 18
    {gamma_rewrite::kTemplate, "IG0", "ｶﾞﾝﾏﾃｰﾌﾞﾙ書替 R"},                      // 19
    {gamma_rewrite::kTemplate, "IG1", "ｶﾞﾝﾏﾃｰﾌﾞﾙ書替 G"},                      // 20
    {gamma_rewrite::kTemplate, "IG2", "ｶﾞﾝﾏﾃｰﾌﾞﾙ書替 B"},                      // 21
    {strength::kTemplate, "IGP", "画像処理強度切替"},                          // 22
    {screen_mode::kTemplate, "IGQ", "指定ChのDVI画面ﾓｰﾄﾞ設定"},                // 23
    {channel_table::kLutTemplate, "IGR", "指定ChのLUT書替"},                   // 24
    {panel_led::kTemplate, "IL0", "ﾊﾟﾈﾙ7SEG LED ON/OFF"},                      // 25
    {register_access::kTemplate, "IR0", "TR-MX8QN-Lのﾚｼﾞｽﾀｱｸｾｽ"},              // 26
    {no_argument::kSettingsResetTemplate, "IRS", "設定値ﾘｾｯﾄ"},                // 27
    {no_argument::kUnitResetTemplate, "IRT", "TR-MX8QN-Lﾘｾｯﾄ"},                // 28
    {no_argument::kLinkCheckTemplate, "N", "通信確認ｺﾏﾝﾄﾞ"},                   // 29
    {flash_write::kTemplate, "IFL", "Flash Write"},                            // 30
    {gradation::kTemplate, "IPT", "ﾃｽﾄﾊﾟﾀｰﾝ階調変更"},                         // 31
    {debug_page::kTemplate, "", "ﾃﾞﾊﾞｯｸﾞ画面"},                                // 32
};

inline constexpr int kCommandCount = static_cast<int>(std::size(kCommands));

// The index of the command whose code is `code` (as the table spells it),
// or -1; "" names no command.
constexpr int FindCommand(std::string_view code) {
    for (int i = 0; i < kCommandCount; ++i) {
        if (!code.empty() && kCommands[i].code == code) return i;
    }
    return -1;
}

}  // namespace res
