/*
 * Asks a unit for its model name and takes a reply line carrying that unit's ID as proof of
 * presence; the name itself is not examined.
 */
#include "protocol/presence.h"

#include <string>

#include "link/serial_link.h"
#include "protocol/command_cycle.h"
#include "protocol/flash_transfer.h"
#include "res/commands.h"

namespace protocol {

bool SendModelNameAsk(SerialLink& link, char id) {
    // Emptied before sending, so bytes left from an earlier exchange can't be read as this reply.
    link.ClearReceiveRing();
    const std::string line = CommandLine(Addressing{'?', id}, res::kModelNameCode);
    return link.SendData(reinterpret_cast<const uint8_t*>(line.data()), static_cast<uint32_t>(line.size())) == 1;
}

bool UnitAnswers(SerialLink& link, char id, uint32_t limitMs) {
    if (!SendModelNameAsk(link, id)) return false;
    std::string reply;
    return ReadReply(link, &reply, limitMs) && IsReplyFrom(reply, id);
}

}  // namespace protocol
