#include "platform/stoppable_input.h"

#include <io.h>
#include <limits>
#include <windows.h>

namespace platform {

StoppableInput::StoppableInput(int fd) : m_fd(fd) {}

StoppableInput::~StoppableInput() = default;

long long StoppableInput::Read(void* buffer, size_t length) {
    if (m_stopped) return kStopped;
    // The handle itself, not the C library's _read: a read that never ends
    // must not hold a lock that the program's exit takes.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(m_fd));
    if (handle == INVALID_HANDLE_VALUE) return -1;
    DWORD count = 0;
    const DWORD most = length > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max() : static_cast<DWORD>(length);
    const BOOL read = ::ReadFile(handle, buffer, most, &count, nullptr);
    if (m_stopped) return kStopped;
    if (!read) return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;  // a pipe whose writer is gone has ended
    return count;
}

void StoppableInput::Stop() { m_stopped = true; }

bool StoppableInput::StopEndsRead() { return false; }

}  // namespace platform
