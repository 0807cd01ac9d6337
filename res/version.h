#pragma once
// The program's version, as the build's project declares it.
#include <string_view>

namespace res {

inline constexpr std::string_view kVersion = TRMX_VERSION;

}  // namespace res
