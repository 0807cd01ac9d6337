#pragma once
// Icon 128, the program's icon, for the windows and the About box.
#include <wx/bitmap.h>
#include <wx/icon.h>

namespace gui {

wxBitmap ProgramIcon();
wxIcon ProgramWindowIcon();

}  // namespace gui
