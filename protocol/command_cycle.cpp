/*
 * Builds command lines and runs the send, wait and log cycle; ReadReplyAndLog also serves callers
 * that send their lines themselves.
 */
#include "protocol/command_cycle.h"

#include <cstring>

#include "link/serial_link.h"

namespace protocol {

char ModeMark(int setReqIndex) { return setReqIndex == 0 ? '!' : '?'; }

std::string CommandLine(const Addressing& a, std::string_view codeAndArguments) {
    std::string line;
    // The 4 are mode mark, ID, space and CR.
    line.reserve(codeAndArguments.size() + 4);
    line += a.modeMark;
    line += a.id;
    line += ' ';
    line += codeAndArguments;
    line += static_cast<char>(kCR);
    return line;
}

bool ReadReply(SerialLink& link, std::string* reply, uint32_t limitMs) {
    uint8_t buffer[kReplyBufferSize];
    // The conversion below stops at the first zero byte, so one must follow the text.
    std::memset(buffer, 0, sizeof buffer);
    if (link.ReadLine(buffer, limitMs) != 0) return false;
    *reply = reinterpret_cast<const char*>(buffer);
    return true;
}

bool RunCommandCycle(SerialLink& link, LogSink& host, std::string_view line) {
    // Must come before the send, or a late reply to an earlier command would pass for this one's.
    link.ClearReceiveRing();
    // The result is not looked at: a line that did not go out ends in the
    // reply wait running out.
    link.SendData(reinterpret_cast<const uint8_t*>(line.data()), static_cast<uint32_t>(line.size()));
    std::string reply;
    return ReadReplyAndLog(link, host, &reply);
}

bool ReadReplyAndLog(SerialLink& link, LogSink& host, std::string* reply, uint32_t limitMs) {
    const bool replied = ReadReply(link, reply, limitMs);
    // On a time-out `reply` keeps its old content, so it is not logged.
    host.AppendLog(replied ? std::string_view(*reply) : kReceiveError);
    return replied;
}

}  // namespace protocol
