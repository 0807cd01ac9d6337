#pragma once
// The command line and the ordinary reply cycle that every page runs: one
// ASCII line ending in CR, one reply line, written to the log pane.
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/log_sink.h"

class SerialLink;

namespace protocol {

inline constexpr uint8_t kCR = 13;
inline constexpr uint32_t kReplyLimitMs = 10000;
inline constexpr size_t kReplyBufferSize = 101;  // 100 characters and a zero

inline constexpr std::string_view kReceiveError = "Receive error.";

// "!" for index 0 of the Set/Req list ("Set"), "?" for any other.
char ModeMark(int setReqIndex);
inline bool IsSet(char modeMark) { return modeMark == '!'; }

// The two selections a command line carries, read when Execute runs.
struct Addressing {
    char modeMark;
    char id;  // the first character of the selected ID entry
};

// mode mark, ID, space, `codeAndArguments`, CR.
std::string CommandLine(const Addressing& a, std::string_view codeAndArguments);

// One reply line with the time limit: true with the text, false on time-out.
bool ReadReply(SerialLink& link, std::string* reply, uint32_t limitMs = kReplyLimitMs);

// One reply line, logged as it came, or "Receive error." when none came in
// time; returns whether one came.
bool ReadReplyAndLog(SerialLink& link, LogSink& host, std::string* reply, uint32_t limitMs = kReplyLimitMs);

// The ordinary cycle: clear the ring, send `line`, wait for the reply and
// log it, or "Receive error.". Returns whether a reply came.
bool RunCommandCycle(SerialLink& link, LogSink& host, std::string_view line);

}  // namespace protocol
