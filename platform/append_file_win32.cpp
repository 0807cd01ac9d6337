#include "platform/append_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/text.h"

namespace platform {

int OpenFileForAppending(const std::string& path) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: the system itself puts
    // every write at the end, which the C runtime's _O_APPEND (a seek, then
    // the write) does not promise when another process appends too. The
    // handle is not inherited (no security attributes).
    const HANDLE handle =
        ::CreateFileW(Utf8ToWide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        ::SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    }
    return fd;
}

}  // namespace platform
