#include "app/unit_snapshot.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <set>

#include "pages/block_page.h"
#include "pages/page_factory.h"
#include "platform/text.h"
#include "res/commands.h"
#include "res/control_ids.h"

namespace snapshot {
namespace {

// A list whose selection the Req line carries, with the tag its value has
// in a block file's name.
struct KeyList {
    int control;
    int entries;
    std::string_view tag;
};

// The tag a list's value has in a block file's name.
std::string_view KeyTag(int list) {
    switch (list) {
        case res::kChannelList: return "ch";
        case res::gamma_switch::kColourList: return "colour";
        case res::gamma_rewrite::kTableList: return "table";
        default: return "list";
    }
}

// The pages a snapshot reads: the commands whose Req reads one of the
// unit's settings back and changes nothing (res::Req::ReadsSetting: the
// pages that set a channel's picture, its display mode or size, or the
// unit's clock, and the block pages that read the EDID images, the gamma
// tables and the LUTs), each asked with every entry of the lists its page's
// Req line carries.
struct PagePlan {
    int command;
    std::vector<KeyList> keys;
    bool block = false;
};

// A page whose Req reads a fixed payload into its receive file.
bool ReadsBlock(const CCommandPage& page) {
    const auto* blockPage = dynamic_cast<const CBlockPage*>(&page);
    return blockPage != nullptr && blockPage->FixedPayloadLength() > 0;
}

// The plan of command `command` from a page of its own, made for the purpose.
PagePlan PlanOf(int command) {
    const std::unique_ptr<CCommandPage> page = CreatePage(command);
    if (page == nullptr || !page->Create(nullptr)) return PagePlan{command, {}, false};
    PagePlan plan{command, {}, ReadsBlock(*page)};
    for (const int list : page->ReqKeyLists()) {
        const auto* combo = page->Item<toolkit::ComboBox>(list);
        // A list is never empty on a page; one without entries is asked once.
        const int entries = combo != nullptr ? std::max(combo->GetCount(), 1) : 1;
        plan.keys.push_back({list, entries, KeyTag(list)});
    }
    return plan;
}

const std::vector<PagePlan>& Pages() {
    static const std::vector<PagePlan> pages = [] {
        std::vector<PagePlan> plans;
        for (int command = 0; command < res::kCommandCount; ++command) {
            if (res::kCommands[command].req == res::Req::ReadsSetting) plans.push_back(PlanOf(command));
        }
        return plans;
    }();
    return pages;
}

const PagePlan* FindPage(int command) {
    const auto& pages = Pages();
    const auto it =
        std::find_if(pages.begin(), pages.end(), [command](const PagePlan& p) { return p.command == command; });
    return it == pages.end() ? nullptr : &*it;
}

// Every combination of the keys' entries, the first key outermost.
void AddCombinations(const PagePlan& page, int command, std::vector<Request>* out) {
    std::vector<int> index(page.keys.size(), 0);
    for (;;) {
        Request request{command, {}, page.block};
        for (size_t k = 0; k < page.keys.size(); ++k) request.keys.emplace_back(page.keys[k].control, index[k]);
        out->push_back(std::move(request));
        size_t k = page.keys.size();
        while (k > 0 && ++index[k - 1] == page.keys[k - 1].entries) index[--k] = 0;
        if (k == 0) return;
    }
}

std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
        fields.emplace_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.emplace_back(line.substr(start));
    return fields;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::string_view kHeaderKeys[] = {"time", "port", "id", "version", "blocks"};
constexpr std::string_view kEndPrefix = "# end: ";
constexpr std::string_view kEndSuffix = " requests";

std::string LineNumbered(size_t number, const std::string& what) { return "line " + std::to_string(number) + ": " + what; }

// The header line "# key: value" into `header`; "" when it is one, else why not.
std::string TakeHeaderLine(std::string_view line, std::map<std::string, std::string>* header) {
    if (line.substr(0, 2) != "# ") return "the header ends before all of time, port, id, version and blocks";
    const size_t colon = line.find(": ");
    const std::string key(line.substr(2, colon == std::string_view::npos ? std::string_view::npos : colon - 2));
    if (colon == std::string_view::npos || std::find(std::begin(kHeaderKeys), std::end(kHeaderKeys), key) == std::end(kHeaderKeys)) {
        return "not a header line of this format";
    }
    if (!header->emplace(key, std::string(line.substr(colon + 2))).second) return "\"" + key + "\" given twice";
    return {};
}

// One request's line into `record`; "" when it is one, else why not.
std::string TakeRecordLine(std::string_view line, Record* record) {
    std::vector<std::string> fields = SplitFields(line);
    if (fields.size() < 2) return "a request without a reply";
    for (std::string& field : fields) {
        std::optional<std::string> bytes = Unescape(field);
        if (!bytes) return "a broken escape";
        field = std::move(*bytes);
    }
    if (fields[0].empty() || fields[0][0] != '?') return "not a Req line";
    record->request = std::move(fields[0]);
    record->fields.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
    return {};
}

std::optional<int> FormatVersionOf(std::string_view firstLine) {
    if (firstLine.substr(0, kFirstLinePrefix.size()) != kFirstLinePrefix) return std::nullopt;
    const std::string_view number = firstLine.substr(kFirstLinePrefix.size());
    int version = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), version);
    if (ec != std::errc() || ptr != number.data() + number.size()) return std::nullopt;
    return version;
}

// `text` without the unit's ID behind its `lead` ("?1 I00 0" -> "? I00 0",
// "@1 0 2" -> "@ 0 2"); as it is when it does not carry `id` there.
std::string WithoutId(const std::string& text, char lead, const std::string& id) {
    const std::string prefix = std::string(1, lead) + id + " ";
    if (id.empty() || text.rfind(prefix, 0) != 0) return text;
    return std::string(1, lead) + text.substr(1 + id.size());
}

// A record's value as it compares: its replies without the unit's ID.
std::string ComparedValue(const Record& record, const std::string& id) {
    Record compared = record;
    for (std::string& field : compared.fields) field = WithoutId(field, '@', id);
    return compared.Value();
}

}  // namespace

std::vector<Request> PlanRequests(bool withBlocks) {
    std::vector<Request> requests;
    for (int command = 0; command < res::kCommandCount; ++command) {
        const PagePlan* page = FindPage(command);
        if (page != nullptr && (withBlocks || !page->block)) AddCombinations(*page, command, &requests);
    }
    return requests;
}

std::string BlockFileName(const Request& request, std::string_view line) {
    const PagePlan* page = FindPage(request.command);
    std::string name(res::kCommands[static_cast<size_t>(request.command)].code);
    // The line's last arguments are the keys' values, in the keys' order.
    const size_t keys = page != nullptr ? page->keys.size() : 0;
    std::vector<std::string_view> values;
    size_t end = line.size();
    for (size_t k = 0; k < keys; ++k) {
        const size_t space = line.rfind(' ', end == 0 ? 0 : end - 1);
        if (space == std::string_view::npos) break;
        values.insert(values.begin(), line.substr(space + 1, end - space - 1));
        end = space;
    }
    for (size_t k = 0; k < values.size(); ++k) {
        name += '-';
        name += page->keys[k].tag;
        name += values[k];
    }
    return name + ".bin";
}

std::string Record::Value() const {
    std::string value;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) value += '\t';
        value += Escape(fields[i]);
    }
    return value;
}

std::string BlockField(const std::string& digest, const std::string& file) {
    return "sha256:" + (digest.empty() ? std::string("-") : digest) + " " + file;
}

std::string Escape(std::string_view bytes) {
    return platform::EscapeBytes(bytes, {.nonAscii = true, .backslashed = "\\", .upperHex = false});
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte >= 0x7F) return std::nullopt;  // the file carries only printable ASCII
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\': bytes += '\\'; break;
            case 't': bytes += '\t'; break;
            case 'r': bytes += '\r'; break;
            case 'n': bytes += '\n'; break;
            case 'x': {
                const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
                if (high < 0 || low < 0) return std::nullopt;
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default: return std::nullopt;
        }
    }
    return bytes;
}

std::string FormatSnapshot(const Snapshot& snapshot) {
    const Header& h = snapshot.header;
    std::string text = std::string(kFirstLinePrefix) + std::to_string(kFormatVersion) + "\n";
    text += "# time: " + Escape(h.time) + "\n";
    text += "# port: " + Escape(h.port) + "\n";
    text += "# id: " + Escape(h.id) + "\n";
    text += "# version: " + Escape(h.version) + "\n";
    text += std::string("# blocks: ") + (h.blocks ? "yes" : "no") + "\n";
    for (const Record& record : snapshot.records) {
        text += Escape(record.request);
        text += '\t';
        text += record.Value();
        text += '\n';
    }
    text += std::string(kEndPrefix) + std::to_string(snapshot.records.size()) + std::string(kEndSuffix) + "\n";
    return text;
}

std::optional<Snapshot> ParseSnapshot(std::string_view text, std::string* reason) {
    auto fail = [reason](const std::string& why) {
        *reason = why;
        return std::nullopt;
    };
    if (text.empty() || text.back() != '\n') return fail("damaged: it does not end with a whole line (cut short?)");
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    const std::optional<int> version = FormatVersionOf(lines.front());
    if (!version) return fail("not a tr-mx8qn-l_tool snapshot (line 1)");
    if (*version != kFormatVersion) {
        return fail("written in snapshot format " + std::to_string(*version) + "; this program reads format " +
                    std::to_string(kFormatVersion));
    }
    std::map<std::string, std::string> header;
    size_t n = 1;
    for (; n < lines.size() && header.size() < std::size(kHeaderKeys); ++n) {
        if (std::string why = TakeHeaderLine(lines[n], &header); !why.empty()) return fail("damaged: " + LineNumbered(n + 1, why));
    }
    if (header.size() < std::size(kHeaderKeys)) return fail("damaged: the header is incomplete");
    Snapshot snapshot;
    std::optional<std::string> fields[std::size(kHeaderKeys)];
    for (size_t k = 0; k < std::size(kHeaderKeys); ++k) fields[k] = Unescape(header[std::string(kHeaderKeys[k])]);
    if (!fields[0] || !fields[1] || !fields[2] || !fields[3] || !fields[4] || (*fields[4] != "yes" && *fields[4] != "no")) {
        return fail("damaged: a header value that cannot be read");
    }
    snapshot.header = Header{*fields[0], *fields[1], *fields[2], *fields[3], *fields[4] == "yes"};
    std::set<std::string> seen;
    for (; n < lines.size(); ++n) {
        const std::string_view line = lines[n];
        if (line.substr(0, kEndPrefix.size()) == kEndPrefix) break;
        Record record;
        if (std::string why = TakeRecordLine(line, &record); !why.empty()) return fail("damaged: " + LineNumbered(n + 1, why));
        if (!seen.insert(record.request).second) return fail("damaged: " + LineNumbered(n + 1, "a request given twice"));
        snapshot.records.push_back(std::move(record));
    }
    const std::string end = std::string(kEndPrefix) + std::to_string(snapshot.records.size()) + std::string(kEndSuffix);
    if (n == lines.size()) return fail("damaged: no end line (cut short?)");
    if (lines[n] != end) return fail("damaged: " + LineNumbered(n + 1, "the end line does not match the requests"));
    if (n + 1 != lines.size()) return fail("damaged: " + LineNumbered(n + 2, "text after the end line"));
    return snapshot;
}

std::string UtcTimeNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::tm* utc = std::gmtime(&now);
    char text[32] = {};
    if (utc == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc) == 0) return "unknown";
    return text;
}

std::vector<Difference> Compare(const Snapshot& a, const Snapshot& b) {
    // Keyed by the request without the unit's ID, so that two units of
    // other IDs are asked the same.
    std::map<std::string, const Record*> inB;
    for (const Record& record : b.records) inB.emplace(WithoutId(record.request, '?', b.header.id), &record);
    std::vector<Difference> differences;
    std::set<std::string> inA;
    for (const Record& record : a.records) {
        const std::string key = WithoutId(record.request, '?', a.header.id);
        inA.insert(key);
        const auto other = inB.find(key);
        if (other == inB.end()) {
            differences.push_back({record.request, record.Value(), std::nullopt});
        } else if (ComparedValue(record, a.header.id) != ComparedValue(*other->second, b.header.id)) {
            differences.push_back({record.request, record.Value(), other->second->Value()});
        }
    }
    for (const Record& record : b.records) {
        if (inA.count(WithoutId(record.request, '?', b.header.id)) == 0) {
            differences.push_back({record.request, std::nullopt, record.Value()});
        }
    }
    return differences;
}

}  // namespace snapshot
