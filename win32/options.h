#pragma once
// The window's command line on this host.
#include <string>

namespace win32 {

std::string Usage(const std::string& program);

}  // namespace win32
