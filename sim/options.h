#pragma once
// Command-line options of the simulated unit.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct FaultSettings {
    bool noReply = false;                 // --no-reply
    uint32_t lateReplyMs = 0;             // --late-reply MS
    uint32_t splitReplyMs = 0;            // --split-reply MS
    bool wrongId = false;                 // --wrong-id
    std::optional<uint32_t> shortPayload; // --short-payload N
    bool refusePayload = false;           // --refuse-payload
    std::optional<uint32_t> corruptPayload;  // --corrupt-payload N: the payload byte at offset N
    std::optional<uint32_t> resetInPayload;  // --reset-in-payload N: after N bytes of a Set payload
    std::optional<uint32_t> silentForMs;     // --silent-for MS
    uint32_t faultOn = 0;                 // --fault-on N; 0: every command
};

struct Options {
    char id = '1';
    std::string linkPath;    // --link: symlink to the served line
    std::string devicePath;  // --device: serve this serial device instead of a pty
    std::string flashPath;   // --flash; empty: the default file
    bool exitAfterHangup = false;
    bool verbose = false;
    uint32_t baud = 0;  // 0: no pacing
    uint32_t payloadTimeoutMs = 5000;  // a block payload that stops this long is given up
    std::optional<uint64_t> hangupAfter;      // --hangup-after N: bytes received
    std::optional<uint64_t> hangupAfterSent;  // --hangup-after-sent N: bytes sent
    std::optional<uint32_t> badCell;  // --bad-cell ADDR: a flash byte that stores its bits inverted
    std::optional<uint32_t> badCellOnce;  // --bad-cell-once ADDR: the same for its first write only
    FaultSettings faults;
    // --fault-unit N: the unit's faults (not the line's hang-ups) hit only the
    // N-th unit put on the fixture, counted from 1 at start; 0: every unit.
    uint32_t faultUnit = 0;
    bool absent = false;  // --absent: no unit on the fixture until the first SIGUSR2
};

struct OptionsResult {
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    Options options;
    std::string error;  // Fail: what was wrong
};

// `args` without the program name.
OptionsResult ParseOptions(const std::vector<std::string>& args);
std::string HelpText();
// The flash file used when --flash is not given.
std::string DefaultFlashPath();
bool IsUnitId(char c);

}  // namespace sim
