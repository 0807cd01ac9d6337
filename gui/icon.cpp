/*
 * Both forms of the icon are built from one XPM array.
 */
#include "gui/icon.h"

#include "res/icon128.h"

namespace gui {

wxBitmap ProgramIcon() { return wxBitmap(kIcon128Xpm); }

wxIcon ProgramWindowIcon() { return wxIcon(kIcon128Xpm); }

}  // namespace gui
