#pragma once
// Whether a unit is on the line: the model name asked (res::kModelNameCode,
// a harmless read), the same ask that brings a line back in step.
#include <cstdint>

class SerialLink;

namespace protocol {

// Empties the ring and sends "?<id> IA1"; false when the line did not take it.
bool SendModelNameAsk(SerialLink& link, char id);

// Asks and waits at most `limitMs` for a reply line from unit `id`; logs
// nothing (a station asks every second for hours).
bool UnitAnswers(SerialLink& link, char id, uint32_t limitMs);

}  // namespace protocol
