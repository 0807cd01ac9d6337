#pragma once
// Icon 128, the program's icon, from the program's own resources: the
// windows' title bar and taskbar icons and the About box's picture.
#include "win32/windows_api.h"

namespace win32 {

// Large: the system's icon size (Alt+Tab, the taskbar, the About box);
// small: the title bar's.
enum class IconSize { Large, Small };

// Loaded once per size and kept for the life of the process; nullptr when
// the program has no such resource (the windows then show the system's
// default).
HICON ProgramIcon(IconSize size);

}  // namespace win32
