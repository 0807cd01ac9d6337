#pragma once
// Icon 128, the program's icon, made from res/icon128.h: the windows'
// icon and the About box's picture.
#include "win32/windows_api.h"

namespace win32 {

// Made once and kept for the life of the process; nullptr when the system
// refused it (the windows then show the system's default).
HICON ProgramIcon();

}  // namespace win32
