#pragma once
// How the POSIX file calls open a name the operator gave.
#include <string>
#include <sys/types.h>

namespace platform {

// open(2) that does not wait: a FIFO with nobody at its other end would
// hold the program (and the port it has open) for ever; a read then finds
// the end at once, a write is refused (ENXIO). Once open, reads and writes
// wait as ever. Never inherited by a child, never the controlling terminal.
int OpenWithoutWaiting(const std::string& path, int flags, mode_t mode = 0);

}  // namespace platform
