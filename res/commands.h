#pragma once
// The main window's command list: every command once, in list order; the
// position in the table is the command index. The command list, the pages'
// templates and codes, the count of commands, the console's listing and the
// snapshot's requests all come from here: a command's code is written here
// and nowhere else.
#include <iterator>
#include <string_view>

#include "res/control_ids.h"

namespace res {

// What a command's Req does on the unit.
enum class Req {
    ReadsSetting,  // reads one of the unit's settings back and changes nothing: a snapshot takes it
    Other,         // anything else: asks who the unit is, resets it, reads its flash or registers, a typed line
};

struct Command {
    int templateId;          // the template its page is built from
    std::string_view code;   // as the line carries it; "" for the debug page, which sends a typed line
    std::string_view label;  // its entry in the command list, UTF-8
    Req req;
};

inline constexpr Command kCommands[] = {
    {hide_switch::kTemplate, "I00", "Hide切り替え Ch-R", Req::ReadsSetting},           // 0
    {hide_switch::kTemplate, "I01", "Hide切り替え Ch-G", Req::ReadsSetting},           // 1
    {hide_switch::kTemplate, "I02", "Hide切り替え Ch-B", Req::ReadsSetting},           // 2
    {id_change::kTemplate, "I1D", "ID変更", Req::Other},                               // 3
    {offset_gain::kOffsetTemplate, "I55", "ｵﾌｾｯﾄ Ch-R ON/OFF 値", Req::ReadsSetting},  // 4
    {offset_gain::kOffsetTemplate, "I56", "ｵﾌｾｯﾄ Ch-G ON/OFF 値", Req::ReadsSetting},  // 5
    {offset_gain::kOffsetTemplate, "I57", "ｵﾌｾｯﾄ Ch-B ON/OFF 値", Req::ReadsSetting},  // 6
    {offset_gain::kGainTemplate, "I58", "ｹﾞｲﾝ Ch-R ON/OFF 値", Req::ReadsSetting},     // 7
    {offset_gain::kGainTemplate, "I59", "ｹﾞｲﾝ Ch-G ON/OFF 値", Req::ReadsSetting},     // 8
    {offset_gain::kGainTemplate, "I5A", "ｹﾞｲﾝ Ch-B ON/OFF 値", Req::ReadsSetting},     // 9
    {gamma_switch::kTemplate, "I73", "ｶﾞﾝﾏﾃｰﾌﾞﾙ切替", Req::ReadsSetting},              // 10
    {test_pattern::kTemplate, "I8D", "ﾃｽﾄﾊﾟﾀｰﾝ切替", Req::ReadsSetting},               // 11
    {no_argument::kModelNameTemplate, "IA1", "ﾓﾃﾞﾙ名の取得", Req::Other},              // 12
    {mode_switch::kTemplate, "IC1", "ﾓｰﾄﾞ切替", Req::ReadsSetting},                    // 13
    {clock_switch::kTemplate, "ICK", "ｸﾛｯｸ切替", Req::ReadsSetting},                   // 14
    {size_judgement::kTemplate, "IE0", "ｻｲｽﾞ判定方式切替", Req::ReadsSetting},         // 15
    {size_switch::kTemplate, "IE1", "ｻｲｽﾞ切替", Req::ReadsSetting},                    // 16
    {channel_table::kEdidTemplate, "IE2", "EDID切替", Req::ReadsSetting},              // 17
    {size_values::kTemplate, "IE3", "ｻｲｽﾞ値書替", Req::ReadsSetting},                  // 18
    {gamma_rewrite::kTemplate, "IG0", "ｶﾞﾝﾏﾃｰﾌﾞﾙ書替 R", Req::ReadsSetting},           // 19
    {gamma_rewrite::kTemplate, "IG1", "ｶﾞﾝﾏﾃｰﾌﾞﾙ書替 G", Req::ReadsSetting},           // 20
    {gamma_rewrite::kTemplate, "IG2", "ｶﾞﾝﾏﾃｰﾌﾞﾙ書替 B", Req::ReadsSetting},           // 21
    {strength::kTemplate, "IGP", "画像処理強度切替", Req::ReadsSetting},               // 22
    {screen_mode::kTemplate, "IGQ", "指定ChのDVI画面ﾓｰﾄﾞ設定", Req::ReadsSetting},     // 23
    {channel_table::kLutTemplate, "IGR", "指定ChのLUT書替", Req::ReadsSetting},        // 24
    {panel_led::kTemplate, "IL0", "ﾊﾟﾈﾙ7SEG LED ON/OFF", Req::ReadsSetting},           // 25
    {register_access::kTemplate, "IR0", "TR-MX8QN-Lのﾚｼﾞｽﾀｱｸｾｽ", Req::Other},          // 26
    {no_argument::kSettingsResetTemplate, "IRS", "設定値ﾘｾｯﾄ", Req::Other},            // 27
    {no_argument::kUnitResetTemplate, "IRT", "TR-MX8QN-Lﾘｾｯﾄ", Req::Other},            // 28
    {no_argument::kLinkCheckTemplate, "N", "通信確認ｺﾏﾝﾄﾞ", Req::Other},               // 29
    {flash_write::kTemplate, "IFL", "Flash Write", Req::Other},                        // 30
    {gradation::kTemplate, "IPT", "ﾃｽﾄﾊﾟﾀｰﾝ階調変更", Req::ReadsSetting},              // 31
    {debug_page::kTemplate, "", "ﾃﾞﾊﾞｯｸﾞ画面", Req::Other},                            // 32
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

// The code of the command whose page is built from template `templateId`
// when it is the only command built from it; "" when several share the
// template (their page object is given its code as it is made) or none is.
constexpr std::string_view CodeOfTemplate(int templateId) {
    std::string_view code;
    int commands = 0;
    for (const Command& command : kCommands) {
        if (command.templateId != templateId) continue;
        code = command.code;
        ++commands;
    }
    return commands == 1 ? code : std::string_view();
}

// The codes the flash transfer sends of its own accord: the model name it
// asks while it brings the line back in step, and each piece's line.
inline constexpr std::string_view kModelNameCode = CodeOfTemplate(no_argument::kModelNameTemplate);
inline constexpr std::string_view kFlashCode = CodeOfTemplate(flash_write::kTemplate);
static_assert(!kModelNameCode.empty() && !kFlashCode.empty());

}  // namespace res
