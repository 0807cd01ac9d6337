/*
 * Opens append-only descriptors without blocking: a FIFO with no reader fails at once.
 */
#include "platform/append_file.h"

#include <fcntl.h>

#include "platform/open_posix.h"

namespace platform {

int OpenFileForAppending(const std::string& path) { return OpenWithoutWaiting(path, O_WRONLY | O_APPEND | O_CREAT, 0644); }

}  // namespace platform
