/*
 * Turns integers into digit-grouped text and back. Both directions take the separator as a
 * parameter, so grouped text has to be read with the separator it was written with.
 */
#include "toolkit/number_text.h"

#include <clocale>
#include <cstdint>

namespace toolkit {

std::string ThousandsSeparator() {
    const lconv* conventions = std::localeconv();
    if (conventions != nullptr && conventions->thousands_sep != nullptr && *conventions->thousands_sep != '\0') {
        return conventions->thousands_sep;
    }
    return ",";
}

std::string FormatGrouped(int value, std::string_view separator) {
    // Widened first because the negation of INT32_MIN does not fit in 32 bits.
    const int64_t wide = value;
    const uint64_t magnitude = static_cast<uint64_t>(wide < 0 ? -wide : wide);
    const std::string digits = std::to_string(magnitude);
    std::string out = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in where a multiple of three digits remains: 1234567 gets one before
        // index 1 (six left) and index 4 (three left).
        if (i != 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

std::optional<int> ParseGrouped(std::string_view text, std::string_view separator) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    int64_t value = 0;
    size_t digits = 0;
    while (!text.empty()) {
        // Separators are skipped anywhere after the first digit, whatever the group size, so
        // "1,2,3" reads as 123. An empty one is excluded because it would match forever without
        // consuming text.
        if (!separator.empty() && text.substr(0, separator.size()) == separator && digits > 0) {
            text.remove_prefix(separator.size());
            continue;
        }
        const char c = text.front();
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // One past INT32_MAX is let through for -2147483648; checking at each digit also keeps the
        // 64-bit value from overflowing.
        if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
        ++digits;
        text.remove_prefix(1);
    }
    if (digits == 0) return std::nullopt;
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace toolkit
