#pragma once
// The child dialogs a window model holds (the main window's command pages),
// in the order they were created.
#include <vector>

#include "toolkit/dialog.h"

namespace gui {

std::vector<toolkit::Dialog*> ChildDialogs(toolkit::Dialog& dialog);

}  // namespace gui
