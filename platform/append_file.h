#pragma once
// A file that several writers extend, a whole line at a time: each write of
// a descriptor from here lands at the file's end as it is then, also when
// another process appends to the same file (O_APPEND on POSIX, a handle
// with the right to append only on Windows). Bytes are not translated (no
// text mode): a line ends in "\n" on every host.
#include <string>

namespace platform {

// Opens `path` for appending, creating it (mode 0644, less the umask, on
// POSIX) when missing. The descriptor takes platform::WriteToFile and
// platform::CloseFile (files.h); -1 on failure, with the reason in
// LastSystemError() (system_error.h).
int OpenFileForAppending(const std::string& path);

}  // namespace platform
