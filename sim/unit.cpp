/*
 * Turns one parsed command line, or one piece of raw payload, into an Outcome: the reply lines and
 * blocks to send, plus the number of raw bytes to expect next. OnLine filters by ID, then Dispatch
 * picks a handler by code. Plain settings run through a table of field rules and are kept as text,
 * while tables, flash and registers have handlers of their own. A Req of a block answers at once
 * with the go-ahead line and the bytes. A Set of a table or of flash records the block in
 * m_pending, and OnPayload then takes the pieces until one arrives with complete set.
 */
#include "sim/unit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include "sim/flash_store.h"
#include "sim/options.h"

namespace sim {
namespace {

// ---------------------------------------------------------------- fields

struct Field {
    enum class Type { Int, Chars, Gain };
    Type type = Type::Int;
    // Both bounds are inclusive, and Accepts reads them for Int fields alone.
    int min = 0;
    int max = 0;
    // A view, not a copy: the text behind it must outlive the Field. The callers here pass string
    // literals or kChannelDigits.
    std::string_view chars;
};

Field Int(int min, int max) { return {Field::Type::Int, min, max, {}}; }
Field Chars(std::string_view chars) { return {Field::Type::Chars, 0, 0, chars}; }
Field Gain() { return {Field::Type::Gain, 0, 0, {}}; }

// A channel is one digit of the channels the unit has, as the tool sends it.
// A key field is taken as written (it names the stored setting or table), so
// "-0", "00" and "0" must not all pass as channel 0; and a table's channel
// indexes an array.
constexpr std::string_view kChannelDigits = "01234";
// ChannelIndex results index m_edid and m_lut, which have kChannels elements, so an extra digit
// here would reach past their end.
static_assert(kChannelDigits.size() == Unit::kChannels);
Field Channel() { return Chars(kChannelDigits); }

// The index of a channel field; nothing for anything but one channel digit.
std::optional<size_t> ChannelIndex(std::string_view text) {
    if (text.size() != 1) return std::nullopt;
    // The digits stand in ascending order from '0', so the position found is also the channel
    // number: '3' is found at 3.
    const size_t index = kChannelDigits.find(text[0]);
    if (index == std::string_view::npos) return std::nullopt;
    return index;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Takes an optional minus and one to nine digits. "-12" gives -12 and "007" gives 7, while "+5",
// "-" and "" are refused.
bool ParseInt(std::string_view text, int* value) {
    const std::string_view digits = (!text.empty() && text[0] == '-') ? text.substr(1) : text;
    // Nine digits reach 999999999 at most, which fits a 32-bit int with either sign.
    if (!AllDigits(digits) || digits.size() > 9) return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// A gain as the tool writes it: one digit, a point, eight digits.
bool IsGainText(std::string_view text) {
    // Ten characters are the digit, the point and eight decimals, so the range is 0.00000000 to
    // 7.99999999. The length test comes first because the index and substr calls after it rely on
    // it.
    return text.size() == 10 && text[0] >= '0' && text[0] <= '7' && text[1] == '.' && AllDigits(text.substr(2));
}

bool Accepts(const Field& field, std::string_view text) {
    switch (field.type) {
    case Field::Type::Int: {
        int value = 0;
        return ParseInt(text, &value) && value >= field.min && value <= field.max;
    }
    case Field::Type::Chars:
        return text.size() == 1 && field.chars.find(text[0]) != std::string_view::npos;
    case Field::Type::Gain:
        return IsGainText(text);
    }
    return false;
}

// Checks args from index `from` onward against one complete form. The counts must be equal, which
// also keeps args[from + i] inside the vector; Setting has already made sure that args holds at
// least `from` entries.
bool AcceptsAll(const std::vector<Field>& fields, const std::vector<std::string>& args, size_t from) {
    if (args.size() - from != fields.size()) return false;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!Accepts(fields[i], args[from + i])) return false;
    }
    return true;
}

// Decimal digits only (no sign), at most nine of them, so that the value fits.
bool ParseDecimal(std::string_view text, uint32_t* value) {
    if (!AllDigits(text) || text.size() > 9) return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Hexadecimal of at most 32 bits, optional 0x, at least one digit, nothing else.
bool ParseHex(std::string_view text, uint32_t* value) {
    // The prefix is dropped only if something follows it. A bare "0x" stays as it is and fails
    // below, because the conversion stops at the 'x' before the end of the text.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    // Eight hex digits are exactly 32 bits. The limit counts characters, so nine digits are
    // refused even when the leading ones are zeros.
    if (text.empty() || text.size() > 8) return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *value, 16);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// A read length as the tool reads it: leading blanks, optional 0x, hex digits
// up to the first other character; no digits give 0.
uint64_t LooseHex(std::string_view text) {
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
    // Unlike in ParseHex, a bare "0x" is stripped here too; it leaves no digits and so gives 0.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    uint64_t value = 0;
    for (char c : text) {
        // Stopping is not an error: "10h" gives 16.
        if (!std::isxdigit(static_cast<unsigned char>(c))) break;
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        // Values are held at 2^32, so a long digit string cannot wrap round to a small length. The
        // cap is still far above kMaxRegisterRead, and one more step from it (times 16 plus 15)
        // fits easily in 64 bits.
        value = std::min<uint64_t>(value * 16 + static_cast<uint64_t>(digit), UINT32_MAX + uint64_t{1});
    }
    return value;
}

// ---------------------------------------------------------------- ordinary commands

struct SettingCommand {
    std::string_view code;
    std::vector<Field> keys;                  // sent in Set and Req
    // The forms are alternatives, and a Set must match one of them in both field count and
    // content. IE1 takes either two values starting with 1 or three values starting with 2.
    std::vector<std::vector<Field>> forms;    // Set-only fields: one of these forms
    // These are returned as text by a Req, so they are written just as a Set line would carry
    // them.
    std::vector<std::string> defaults;        // values before any Set
};

// The table is built on the first call and lives until the program ends, so the pointers
// FindSetting returns stay valid. A new plain setting needs just a row here, as Dispatch passes
// unknown codes on to Setting.
const std::vector<SettingCommand>& SettingCommands() {
    const Field ch = Channel();
    const Field on = Int(0, 1);
    const Field h = Int(1, 2048);
    const Field v = Int(1, 2400);
    static const std::vector<SettingCommand> table = {
        {"I00", {ch}, {{on}}, {"0"}},
        {"I01", {ch}, {{on}}, {"0"}},
        {"I02", {ch}, {{on}}, {"0"}},
        {"IL0", {}, {{on}}, {"0"}},
        {"I55", {ch}, {{on, Int(-2048, 2047)}}, {"0", "0"}},
        {"I56", {ch}, {{on, Int(-2048, 2047)}}, {"0", "0"}},
        {"I57", {ch}, {{on, Int(-2048, 2047)}}, {"0", "0"}},
        {"I58", {ch}, {{on, Gain()}}, {"0", "1.00000000"}},
        {"I59", {ch}, {{on, Gain()}}, {"0", "1.00000000"}},
        {"I5A", {ch}, {{on, Gain()}}, {"0", "1.00000000"}},
        {"I73", {ch, Chars("0123")}, {{Chars("ABCD")}}, {"A"}},  // the colour is a key too
        {"I8D", {ch}, {{Int(0, 4)}}, {"0"}},
        {"IPT", {ch}, {{Int(0, 3), Int(0, 4095)}}, {"0", "0"}},
        {"IC1", {ch}, {{Int(1, 2)}}, {"1"}},
        {"ICK", {}, {{Int(1, 2), Int(1, 2)}}, {"1", "1"}},
        {"IGQ", {ch}, {{Int(0, 3)}}, {"0"}},
        {"IGP", {ch}, {{Int(0, 255)}}, {"0"}},
        {"IE0", {ch}, {{Int(1, 3)}}, {"1"}},
        {"IE1", {ch}, {{Int(1, 1), Int(1, 4)}, {Int(2, 2), h, v}}, {"1", "1"}},
        {"IE3", {}, {{h, v, h, v, h, v, h, v}}, {"2048", "2400", "2048", "2400", "2048", "2400", "2048", "2400"}},
    };
    return table;
}

const SettingCommand* FindSetting(std::string_view code) {
    for (const SettingCommand& command : SettingCommands()) {
        if (command.code == code) return &command;
    }
    return nullptr;
}

// Joins parts[from] up to but not including parts[to] with single blanks; an empty range gives an
// empty string.
std::string Join(const std::vector<std::string>& parts, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i) {
        if (i > from) text += ' ';
        text += parts[i];
    }
    return text;
}

bool IsGammaCode(std::string_view code) { return code == "IG0" || code == "IG1" || code == "IG2"; }

// Lies outside the device numbers 1 to kI2cDevices, so CPU and I2C bytes at the same address have
// different keys in m_registers.
constexpr int kCpuTarget = 0;
constexpr int kI2cDevices = 26;

}  // namespace

// ---------------------------------------------------------------- defaults

std::vector<uint8_t> Unit::DefaultEdid(size_t channel) {
    std::vector<uint8_t> edid(kEdidSize);
    // The cast keeps the low eight bits, so channel 1 holds 9 at index 8 and wraps to 0 at index
    // 255. The first eight bytes are then overwritten with a header common to the channels.
    for (size_t i = 0; i < edid.size(); ++i) edid[i] = static_cast<uint8_t>(i + channel);
    static constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(kHeader), std::end(kHeader), edid.begin());
    return edid;
}

std::vector<uint8_t> Unit::DefaultLut(size_t channel) {
    std::vector<uint8_t> lut(kLutSize);
    // A ramp shifted by the channel number, which makes the channels tell apart on read-back:
    // channel 2 starts at 2 and ends at 1, since 257 wraps.
    for (size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint8_t>(i + channel);
    return lut;
}

std::vector<uint8_t> Unit::DefaultGamma() {
    std::vector<uint8_t> gamma(kGammaSize);
    // There are 4096 two-byte entries, low byte first, each holding its own index. Entry 291
    // (0x123) is stored as 0x23 at offset 582 and 0x01 at 583.
    for (size_t entry = 0; entry < kGammaSize / 2; ++entry) {
        gamma[2 * entry] = static_cast<uint8_t>(entry & 0xFF);
        gamma[2 * entry + 1] = static_cast<uint8_t>(entry >> 8);
    }
    return gamma;
}

uint8_t Unit::DefaultRegisterByte(int target, uint32_t address) {
    // Only the low eight bits of the sum remain: target 2 at address 0xFF gives 0x101, hence 0x01.
    return static_cast<uint8_t>(address + static_cast<uint32_t>(target));
}

// ---------------------------------------------------------------- unit

Unit::Unit(char id, FlashStore* flash) : m_id(id), m_flash(flash) { ResetSettings(); }

// Clearing the maps is enough to restore defaults, since Setting, TableFor and Register fall back
// to them when an entry is absent. The ID, the flash and a block in progress are left alone.
void Unit::ResetSettings() {
    m_values.clear();
    for (size_t ch = 0; ch < kChannels; ++ch) {
        m_edid[ch] = DefaultEdid(ch);
        m_lut[ch] = DefaultLut(ch);
    }
    m_gamma.clear();
    m_registers.clear();
}

// Built by appending: GCC 12 at -O3 takes a chain of string + for an
// overlapping copy (-Wrestrict) that is not there.
std::string Unit::Line(const std::string& text) const {
    std::string line;
    // The four extra characters are '@', the ID, the blank and the CR.
    line.reserve(text.size() + 4);
    line += '@';
    line += m_id;
    line += ' ';
    line += text;
    line += '\r';
    return line;
}

Outcome Unit::Reply(const std::string& text) const {
    Outcome outcome;
    const std::string line = Line(text);
    outcome.outputs.push_back({Output::Kind::Reply, std::vector<uint8_t>(line.begin(), line.end())});
    return outcome;
}

// With no values the text is a bare "0", without a trailing blank. The block commands take this
// same line and change its kind to GoAhead.
Outcome Unit::Done(const std::string& values) const { return Reply(values.empty() ? "0" : "0 " + values); }

Outcome Unit::Error() const { return Reply("1"); }

bool Unit::Addressed(const CommandLine& line) const {
    switch (line.kind) {
    case CommandLine::Kind::Command:
    case CommandLine::Kind::Malformed:
        // A malformed line is still compared by ID, so a unit stays silent about a bad line meant
        // for another one.
        return line.id == m_id;
    case CommandLine::Kind::CommCheck:
    case CommandLine::Kind::Unframed:
        return true;
    case CommandLine::Kind::Empty:
        return false;
    }
    return false;
}

Outcome Unit::OnLine(const CommandLine& line) {
    // An empty Outcome means no output and no payload expected, so the unit stays silent.
    if (!Addressed(line)) return {};
    switch (line.kind) {
    case CommandLine::Kind::CommCheck:
        return Done();
    case CommandLine::Kind::Command:
        return Dispatch(line);
    // Malformed and unframed lines end here; empty ones were already dropped by Addressed.
    default:
        return Error();
    }
}

Outcome Unit::OnOverlongLine() { return Error(); }

Outcome Unit::Dispatch(const CommandLine& line) {
    const std::string& code = line.code;
    // The mode is not looked at, so Set and Req get the same answer.
    if (code == "IA1") return line.args.empty() ? Done(kModelName) : Error();
    if (code == "IRS" || code == "IRT") return Reset(line);
    if (code == "I1D") return IdChange(line);
    if (code == "IE2" || code == "IGR" || IsGammaCode(code)) return TableCommand(line);
    if (code == "IFL") return Flash(line);
    if (code == "IR0") return Register(line);
    return Setting(line);
}

// Splits the arguments into key fields and values. Set "I55 2 1 -5" stores {"1", "-5"} under "I55
// 2"; Req "I55 2" then answers "0 2 1 -5", or "0 2 0 0" if nothing was set.
Outcome Unit::Setting(const CommandLine& line) {
    const SettingCommand* command = FindSetting(line.code);
    // The count must be checked before the loop below, which indexes args by key position.
    if (command == nullptr || line.args.size() < command->keys.size()) return Error();
    const size_t keys = command->keys.size();
    for (size_t i = 0; i < keys; ++i) {
        if (!Accepts(command->keys[i], line.args[i])) return Error();
    }
    // A command without keys gets its code and a trailing blank as the key. That is harmless as
    // long as Set and Req share this one line.
    const std::string key = line.code + " " + Join(line.args, 0, keys);
    if (line.mode == Mode::Req) {
        if (line.args.size() != keys) return Error();
        const auto stored = m_values.find(key);
        const std::vector<std::string>& values = stored != m_values.end() ? stored->second : command->defaults;
        std::string text = Join(line.args, 0, keys);
        const std::string valueText = Join(values, 0, values.size());
        // Without key fields the values stand alone, so that the reply has no double blank.
        return Done(text.empty() ? valueText : text + " " + valueText);
    }
    // "IE1 0 2 1024 768" fails the first form on its count, three values against two, and passes
    // the second.
    const bool valid = std::any_of(command->forms.begin(), command->forms.end(),
                                   [&](const std::vector<Field>& form) { return AcceptsAll(form, line.args, keys); });
    if (!valid) return Error();
    // The text is stored as sent, so a flag set as "01" is read back as "01". The old list is
    // replaced as a whole, so a shorter form leaves no values over from a longer one.
    m_values[key].assign(line.args.begin() + static_cast<std::ptrdiff_t>(keys), line.args.end());
    return Done();
}

Outcome Unit::IdChange(const CommandLine& line) {
    if (line.mode == Mode::Req) return line.args.empty() ? Done(std::string(1, m_id)) : Error();
    if (line.args.size() != 1 || line.args[0].size() != 1 || !IsUnitId(line.args[0][0])) return Error();
    // Line() reads m_id, so the reply has to be built before the assignment below.
    Outcome outcome = Done();  // answered under the old ID
    m_id = line.args[0][0];
    return outcome;
}

Outcome Unit::Reset(const CommandLine& line) {
    if (!line.args.empty()) return Error();
    // IRT, and a Req of either code, is acknowledged without changing anything.
    if (line.code == "IRS" && line.mode == Mode::Set) ResetSettings();
    return Done();
}

// ---------------------------------------------------------------- block commands

std::vector<uint8_t>* Unit::TableFor(const CommandLine& line) {
    if (IsGammaCode(line.code)) {
        if (line.args.size() != 2 || !Accepts(Chars("ABC0D"), line.args[0]) || !ChannelIndex(line.args[1])) {
            return nullptr;
        }
        // operator[] creates an empty entry on first use, even for a Req, and the next line fills
        // it. The arguments were checked to be single characters, so the map can hold no more than
        // 3 x 5 x 5 = 75 tables.
        std::vector<uint8_t>& table = m_gamma[line.code + " " + line.args[0] + " " + line.args[1]];
        if (table.empty()) table = DefaultGamma();
        return &table;
    }
    const std::optional<size_t> ch = line.args.size() == 1 ? ChannelIndex(line.args[0]) : std::nullopt;
    if (!ch) return nullptr;
    return line.code == "IE2" ? &m_edid[*ch] : &m_lut[*ch];
}

Outcome Unit::TableCommand(const CommandLine& line) {
    std::vector<uint8_t>* table = TableFor(line);
    if (table == nullptr) return Error();
    // SendBlock takes its bytes by value, so the stored table is copied and stays in place.
    if (line.mode == Mode::Req) return SendBlock(*table);
    return StartTableSet(table);
}

Outcome Unit::StartTableSet(std::vector<uint8_t>* table) {
    // Starts from a fresh Pending, so that no staging bytes or flags of an earlier block carry
    // over.
    m_pending = Pending{};
    m_pending.target = Pending::Target::Table;
    // Points into m_edid, m_lut or m_gamma and is used again when the last piece arrives, so the
    // entry must stay until then. Adding other entries to a std::map does not move it.
    m_pending.table = table;
    m_pending.staging.reserve(table->size());
    Outcome outcome = Done();
    outcome.outputs.front().kind = Output::Kind::GoAhead;
    outcome.expectPayload = table->size();
    return outcome;
}

Outcome Unit::SendBlock(std::vector<uint8_t> bytes) const {
    Outcome outcome = Done();
    outcome.outputs.front().kind = Output::Kind::GoAhead;
    // The order counts: the go-ahead line is already first in outputs, and the raw bytes follow
    // it.
    outcome.outputs.push_back({Output::Kind::Payload, std::move(bytes)});
    return outcome;
}

Outcome Unit::Flash(const CommandLine& line) {
    uint32_t address = 0;
    uint32_t size = 0;
    // The address is hexadecimal but the size is decimal: "100 100" means 100 bytes from address
    // 256.
    if (m_flash == nullptr || line.args.size() != 2 || !ParseHex(line.args[0], &address) ||
        !ParseDecimal(line.args[1], &size)) {
        return Error();
    }
    // Checked before memory is allocated or a block is started. A size of 0 could not be
    // announced, because expectPayload 0 means that no payload follows.
    if (size == 0 || !FlashStore::InRange(address, size)) return Error();
    if (line.mode == Mode::Req) {
        std::vector<uint8_t> bytes(size);
        if (!m_flash->Read(address, bytes)) return Error();
        return SendBlock(std::move(bytes));
    }
    m_pending = Pending{};
    m_pending.target = Pending::Target::Flash;
    m_pending.address = address;
    Outcome outcome = Done();
    outcome.outputs.front().kind = Output::Kind::GoAhead;
    outcome.expectPayload = size;
    return outcome;
}

// Pieces may have any length, and the reply comes only with the final one. `complete` must not be
// set before the announced bytes are in, since a table takes whatever has been staged by then.
Outcome Unit::OnPayload(std::span<const uint8_t> bytes, bool complete) {
    if (m_pending.target == Pending::Target::None) return {};
    if (m_pending.refused) {
        if (!complete) return {};
        m_pending = Pending{};
        return Error();
    }
    switch (m_pending.target) {
    case Pending::Target::None:
        return {};
    case Pending::Target::Table:
        m_pending.staging.insert(m_pending.staging.end(), bytes.begin(), bytes.end());
        break;
    case Pending::Target::Flash:
        // Flash pieces are written as they arrive, so those already written stay if the block is
        // cancelled. After a failed write the rest is still taken, unwritten, and the error reply
        // waits for the end.
        if (!m_pending.failed && !m_flash->Write(m_pending.address, bytes)) m_pending.failed = true;
        m_pending.address += static_cast<uint32_t>(bytes.size());
        break;
    }
    if (!complete) return {};
    if (m_pending.target == Pending::Target::Table) *m_pending.table = std::move(m_pending.staging);
    // Read before the reset on the next line, which clears the flag.
    const bool failed = m_pending.failed;
    m_pending = Pending{};
    return failed ? Error() : Done();
}

void Unit::CancelBlock() { m_pending = Pending{}; }

void Unit::RefusePayload() {
    if (AwaitingPayload()) m_pending.refused = true;
}

// Unlike CancelBlock alone, this gives a reply, but only if a block was open; a late call yields
// nothing.
Outcome Unit::OnPayloadStalled() {
    if (!AwaitingPayload()) return {};
    CancelBlock();
    return Error();
}

// ---------------------------------------------------------------- registers

bool Unit::ParseRegisterAccess(const CommandLine& line, RegisterAccess* access) const {
    const std::vector<std::string>& a = line.args;
    // The numbers as read, not their first characters: "-0" and "01" are
    // numbers too.
    int bus = 0;
    int widthIndex = 0;
    if (a.empty() || !ParseInt(a[0], &bus) || bus < 0 || bus > 1) return false;
    const bool i2c = bus == 1;
    // The exact count makes the later indexes a[next] and a[next + 1] valid for both layouts.
    if (a.size() != (i2c ? 5u : 4u) || !ParseInt(a[1], &widthIndex) || widthIndex < 0 || widthIndex > 2) {
        return false;
    }
    // Indexes 0, 1 and 2 give 1, 2 and 4 bytes.
    access->width = 1u << widthIndex;
    size_t next = 2;
    access->target = kCpuTarget;
    if (i2c) {
        int device = 0;
        // The device needs two characters: "01" to "26" pass and "1" does not. "-1" has two as
        // well, but falls to the range check.
        if (a[2].size() != 2 || !ParseInt(a[2], &device) || device < 1 || device > kI2cDevices) return false;
        access->target = device;
        next = 3;
    }
    if (!ParseHex(a[next], &access->address)) return false;
    const std::string& last = a[next + 1];
    if (line.mode == Mode::Req) {
        const uint64_t length = LooseHex(last);
        if (length == 0 || length > kMaxRegisterRead) return false;
        access->last = static_cast<uint32_t>(length);
        return true;
    }
    if (!ParseHex(last, &access->last)) return false;
    // Width 4 is tested first because shifting a 32-bit 1 by 32 bits is undefined. For width 1 the
    // value must be below 256, for width 2 below 65536.
    return access->width == 4 || access->last < (1u << (8 * access->width));
}

Outcome Unit::Register(const CommandLine& line) {
    RegisterAccess access;
    if (!ParseRegisterAccess(line, &access)) return Error();
    if (line.mode == Mode::Set) {
        for (uint32_t i = 0; i < access.width; ++i) {
            // The low byte goes to the lowest address: 0x1234 written with width 2 at 0x10 puts
            // 0x34 at 0x10 and 0x12 at 0x11.
            m_registers[{access.target, access.address + i}] = static_cast<uint8_t>(access.last >> (8 * i));
        }
        return Done();
    }
    std::vector<uint8_t> bytes(access.last);
    for (uint32_t i = 0; i < access.last; ++i) {
        // Unsigned arithmetic, so a read running past 0xFFFFFFFF continues at address 0.
        const uint32_t address = access.address + i;
        const auto stored = m_registers.find({access.target, address});
        // Looked up with find rather than operator[], so that reading does not create entries.
        bytes[i] = stored != m_registers.end() ? stored->second : DefaultRegisterByte(access.target, address);
    }
    return SendBlock(std::move(bytes));
}

}  // namespace sim
