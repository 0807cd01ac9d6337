#pragma once
// Whether the window program has a screen to open its windows on. Asked
// before GTK is touched: GTK without a display ends the process with a trap
// instead of a message.
#include <optional>
#include <string>

namespace gui {

// Nothing when a display can be used; otherwise one line for the operator
// (without the program name): what was tried and what to do instead.
std::optional<std::string> DisplayProblem();

}  // namespace gui
