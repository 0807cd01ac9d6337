#pragma once
// Whole numbers as an up-down control writes them into its buddy (with the
// thousands separator) and reads them back (with or without it).
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// The locale's thousands separator, or "," where the locale defines none.
std::string ThousandsSeparator();

std::string FormatGrouped(int value, std::string_view separator);
// The number in `text`: optional blanks around it, an optional minus sign,
// digits with or without separators. nullopt for anything else or for a
// number outside the 32-bit range.
std::optional<int> ParseGrouped(std::string_view text, std::string_view separator);

}  // namespace toolkit
