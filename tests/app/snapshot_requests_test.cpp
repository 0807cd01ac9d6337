// Which commands a snapshot asks, and in what order: exactly those whose
// Req the command table marks as reading a setting back, in list order,
// each with the requests its page's lists make.
#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

#include "app/unit_snapshot.h"
#include "res/commands.h"

namespace {

// The commands of `plan` in the order it asks them; each command's requests
// lie together.
std::vector<std::string_view> CodesAsked(const std::vector<snapshot::Request>& plan) {
    std::vector<std::string_view> codes;
    std::set<int> seen;
    for (const snapshot::Request& request : plan) {
        if (!codes.empty() && res::kCommands[request.command].code == codes.back()) continue;
        EXPECT_TRUE(seen.insert(request.command).second) << "asked apart: " << res::kCommands[request.command].code;
        codes.push_back(res::kCommands[request.command].code);
    }
    return codes;
}

std::vector<std::string_view> CodesThatReadASetting() {
    std::vector<std::string_view> codes;
    for (const res::Command& command : res::kCommands) {
        if (command.req == res::Req::ReadsSetting) codes.push_back(command.code);
    }
    return codes;
}

TEST(SnapshotRequests, AreTheCommandsWhoseReqReadsASettingInListOrder) {
    const std::vector<std::string_view> settings = {
        "I00", "I01", "I02", "I55", "I56", "I57", "I58", "I59", "I5A", "I73", "I8D", "IC1", "ICK",
        "IE0", "IE1", "IE2", "IE3", "IG0", "IG1", "IG2", "IGP", "IGQ", "IGR", "IL0", "IPT",
    };
    EXPECT_EQ(CodesThatReadASetting(), settings);

    const std::vector<snapshot::Request> withBlocks = snapshot::PlanRequests(true);
    EXPECT_EQ(CodesAsked(withBlocks), CodesThatReadASetting());
    EXPECT_EQ(withBlocks.size(), 188u);

    // Without blocks: the same less the pages that read a table into a file.
    const std::vector<std::string_view> withoutBlockPages = {
        "I00", "I01", "I02", "I55", "I56", "I57", "I58", "I59", "I5A", "I73",
        "I8D", "IC1", "ICK", "IE0", "IE1", "IE3", "IGP", "IGQ", "IL0", "IPT",
    };
    const std::vector<snapshot::Request> settingsOnly = snapshot::PlanRequests(false);
    EXPECT_EQ(CodesAsked(settingsOnly), withoutBlockPages);
    EXPECT_EQ(settingsOnly.size(), 103u);
    const std::set<std::string_view> blockPages = {"IE2", "IG0", "IG1", "IG2", "IGR"};
    for (const snapshot::Request& request : withBlocks) {
        const std::string_view code = res::kCommands[request.command].code;
        EXPECT_EQ(request.block, blockPages.contains(code)) << code;
    }
}

}  // namespace
