#pragma once
// The window's command line on this host.
#include <string>

namespace gui {

std::string Usage(const std::string& program);

}  // namespace gui
