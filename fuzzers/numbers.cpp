// The readers and writers of numbers in the operator's text:
//   - the flash and register pages' hexadecimal address and decimal size
//     (blanks skipped, reading stops at the first non-digit, too large stays
//     at 0xFFFFFFFF), checked against the C library's reading;
//   - the console's --address check, which must only pass what the page
//     then reads exactly;
//   - the up-down controls' grouped text with signs and separators, both
//     ways, and the position an up-down keeps whatever is typed or stepped;
//   - the gain writer, against the exact value of p / 8192 rounded half up,
//     read back to the same position, and taken by the simulated unit.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/options/cli_options.h"
#include "fuzzers/fuzz_clock.h"
#include "pages/line_page.h"
#include "protocol/block_transfer.h"
#include "sim/unit.h"
#include "toolkit/controls.h"
#include "toolkit/number_text.h"

namespace {

// ---------------------------------------------------------------- page edits

uint32_t LibraryReading(const std::string& text, int base) {
    // strtoull reads a sign as well, where the pages stop: no digits, 0.
    size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    if (first < text.size() && (text[first] == '+' || text[first] == '-')) return 0;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, base);
    return errno == ERANGE || value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

void CheckPageReaders(const std::string& text) {
    const uint32_t hex = protocol::ParseHex32(text);
    const uint32_t decimal = protocol::ParseDecimal32(text);
    FUZZ_CHECK(hex == LibraryReading(text, 16), "ParseHex32(\"" + text + "\") = " + std::to_string(hex));
    FUZZ_CHECK(decimal == LibraryReading(text, 10), "ParseDecimal32(\"" + text + "\") = " + std::to_string(decimal));
    if (IsHexAddress(text)) {
        // What the console lets through, the page reads exactly, never saturated.
        const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        const char* digits = text.data() + (prefixed ? 2 : 0);
        uint64_t exact = 0;
        const auto [end, error] = std::from_chars(digits, text.data() + text.size(), exact, 16);
        FUZZ_CHECK(error == std::errc() && end == text.data() + text.size() && exact <= UINT32_MAX,
              "--address passes \"" + text + "\", which is no 32-bit hexadecimal number");
        FUZZ_CHECK(hex == exact, "--address \"" + text + "\" reaches the flash page as " + std::to_string(hex));
    }
}

// ---------------------------------------------------------------- grouped numbers

// Separators that locales define: our fallback, the others in use, and
// some of several bytes.
constexpr const char* kSeparators[] = {",", ".", " ", "'", "\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x99"};

// The digits of `text` with its separators taken out (blanks around it and
// one minus sign allowed), as a 64-bit number; nothing when it is not one.
std::optional<int64_t> DigitsAlone(std::string_view text, std::string_view separator) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    std::string digits;
    while (!text.empty()) {
        if (!digits.empty() && text.substr(0, separator.size()) == separator) {
            text.remove_prefix(separator.size());
        } else if (text.front() >= '0' && text.front() <= '9') {
            digits += text.front();
            text.remove_prefix(1);
        } else {
            return std::nullopt;
        }
    }
    const size_t first = digits.find_first_not_of('0');
    if (digits.empty() || (first != std::string::npos && digits.size() - first > 11)) {
        return digits.empty() ? std::nullopt : std::optional<int64_t>(INT64_MAX);
    }
    const int64_t magnitude = first == std::string::npos ? 0 : std::stoll(digits.substr(first));
    return negative ? -magnitude : magnitude;
}

void CheckGrouped(FuzzedDataProvider& data) {
    const std::string separator = data.PickValueInArray(kSeparators);
    const int value = data.ConsumeIntegral<int>();
    const std::string grouped = toolkit::FormatGrouped(value, separator);
    FUZZ_CHECK(toolkit::ParseGrouped(grouped, separator) == value,
          "\"" + grouped + "\" does not read back as " + std::to_string(value));
    FUZZ_CHECK(toolkit::ParseGrouped(std::to_string(value), separator) == value,
          std::to_string(value) + " without separators does not read back");

    const std::string typed = data.ConsumeRandomLengthString(40);
    const std::optional<int> parsed = toolkit::ParseGrouped(typed, separator);
    const std::optional<int64_t> digits = DigitsAlone(typed, separator);
    const bool fits = digits && *digits >= INT32_MIN && *digits <= INT32_MAX;
    FUZZ_CHECK(parsed.has_value() == fits, "\"" + typed + "\" with separator \"" + separator + "\" read as " +
                                          (parsed ? std::to_string(*parsed) : "no number"));
    if (parsed) FUZZ_CHECK(*parsed == *digits, "\"" + typed + "\" read as " + std::to_string(*parsed));
}

// ---------------------------------------------------------------- up-down with its box

constexpr res::ControlTemplate kGroupedSpin{1016, res::ControlKind::UpDown, "", {}, res::kSetBuddyInt};
constexpr res::ControlTemplate kPlainSpin{1053, res::ControlKind::UpDown, "", {}, res::kSetBuddyInt | res::kNoThousands};
constexpr res::ControlTemplate kBox{1015, res::ControlKind::Edit, "", {}, res::kBorder};
constexpr res::ControlTemplate kDigitsBox{1055, res::ControlKind::Edit, "", {}, res::kDigitsOnly, 6};

void CheckUpDown(FuzzedDataProvider& data) {
    toolkit::Edit box(data.ConsumeBool() ? kBox : kDigitsBox);
    toolkit::UpDown spin(data.ConsumeBool() ? kGroupedSpin : kPlainSpin);
    spin.SetBuddy(&box);
    spin.SetRange32(data.ConsumeIntegral<int>(), data.ConsumeIntegral<int>());
    spin.SetPos32(data.ConsumeIntegral<int>());
    const int low = std::min(spin.Lower(), spin.Upper());
    const int high = std::max(spin.Lower(), spin.Upper());
    const std::string separator = toolkit::ThousandsSeparator();
    for (int step = 0; step < 8 && data.remaining_bytes() > 0; ++step) {
        const int before = spin.GetPos32();
        switch (data.ConsumeIntegralInRange(0, 2)) {
            case 0: {
                const std::string typed = data.ConsumeRandomLengthString(24);
                if (!box.TypeByUser(typed)) break;
                const std::optional<int> number = toolkit::ParseGrouped(box.GetWindowText(), separator);
                const bool valid = number && *number >= low && *number <= high;
                bool refused = false;
                const int position = spin.GetPos32(&refused);
                FUZZ_CHECK(refused == !valid, "typing \"" + typed + "\": refused " + std::to_string(refused));
                FUZZ_CHECK(position == (valid ? *number : before), "typing \"" + typed + "\" left the position at " +
                                                                  std::to_string(position));
                const uint32_t request = spin.GetPos();
                FUZZ_CHECK((request & 0xFFFFu) == (static_cast<uint32_t>(position) & 0xFFFFu) &&
                          (request >> 16) == (valid ? 0u : 1u),
                      "the 16-bit request of \"" + typed + "\"");
                break;
            }
            case 1: spin.StepByUser(data.ConsumeIntegral<int>()); break;
            default: spin.SetPos32(data.ConsumeIntegral<int>()); break;
        }
        const int position = spin.GetPos32();
        FUZZ_CHECK(position >= low && position <= high, "the position " + std::to_string(position) + " left its range");
    }
}

// ---------------------------------------------------------------- gain

// p / 8192 = p * 1220703125 / 10^13 exactly; rounded half up to eight decimals.
std::string ExactGain(int position) {
    const uint64_t p = static_cast<uint64_t>(std::clamp(position, 0, 65535));
    const uint64_t scaled = (p * 1220703125u + 50000u) / 100000u;
    std::string decimals = std::to_string(scaled % 100000000u);
    decimals.insert(0, 8 - decimals.size(), '0');
    return std::to_string(scaled / 100000000u) + "." + decimals;
}

void CheckGain(FuzzedDataProvider& data) {
    const int position = data.ConsumeBool() ? data.ConsumeIntegralInRange(0, 65535) : data.ConsumeIntegral<int>();
    const std::string text = GainText(position);
    FUZZ_CHECK(text == ExactGain(position), "GainText(" + std::to_string(position) + ") = " + text + ", exactly " +
                                           ExactGain(position));
    // Read back, the text names its own position and no other.
    const uint64_t hundredMillionths = std::stoull(text.substr(0, 1)) * 100000000u + std::stoull(text.substr(2));
    const uint64_t times8192 = hundredMillionths * 8192u;
    const uint64_t clamped = static_cast<uint64_t>(std::clamp(position, 0, 65535)) * 100000000u;
    const uint64_t off = times8192 > clamped ? times8192 - clamped : clamped - times8192;
    FUZZ_CHECK(off <= 4096, text + " does not read back as position " + std::to_string(position));
    // The simulated unit takes what the gain page sends.
    sim::Unit unit('1', nullptr);
    const sim::Outcome outcome = unit.OnLine(sim::ParseCommandLine("!1 I58 0 1 " + text));
    const std::string done = "@1 0\r";
    FUZZ_CHECK(outcome.outputs.size() == 1 &&
              std::string(outcome.outputs[0].bytes.begin(), outcome.outputs[0].bytes.end()) == done,
          "the simulated unit refuses the gain " + text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    switch (data.ConsumeIntegralInRange(0, 3)) {
        case 0: CheckPageReaders(data.ConsumeRemainingBytesAsString()); break;
        case 1: CheckGrouped(data); break;
        case 2: CheckUpDown(data); break;
        default: CheckGain(data); break;
    }
    return 0;
}
