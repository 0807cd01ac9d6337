#include "platform/tick.h"

#include <windows.h>

namespace platform {

// The system's own tick count: milliseconds since start, wrapping after
// about 49.7 days, exactly what every time limit of the program measures.
uint32_t HostTickCount() { return static_cast<uint32_t>(::GetTickCount64()); }

}  // namespace platform
