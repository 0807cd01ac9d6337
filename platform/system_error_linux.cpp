/*
 * Reads errno and looks up message texts.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }

std::string SystemErrorText(uint32_t code) {
    char buffer[256];
    // The GNU strerror_r may leave buffer unused, so the pointer it returns is the text.
    return strerror_r(static_cast<int>(code), buffer, sizeof buffer);
}

}  // namespace platform
