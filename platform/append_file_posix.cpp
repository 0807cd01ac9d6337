#include "platform/append_file.h"

#include <fcntl.h>

namespace platform {

int OpenFileForAppending(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

}  // namespace platform
