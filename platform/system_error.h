#pragma once
// The operating system's error codes and their texts, for the error record
// of the serial port: errno and strerror on POSIX, GetLastError and the
// system's message table on Windows.
#include <cstdint>
#include <string>

namespace platform {

// The code of the calling thread's last failed call.
uint32_t LastSystemError();
// Its text in the user's language, without a trailing line end.
std::string SystemErrorText(uint32_t code);

}  // namespace platform
