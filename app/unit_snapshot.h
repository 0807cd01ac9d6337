#pragma once
// A snapshot of a unit's settings: the Req line of every setting page for
// every value of the lists its Req line carries, each with the unit's reply
// as the page logged it, optionally with the colour tables and EDID images
// read into files beside it. Kept as text that diffs well:
//
//     # tr-mx8qn-l_tool snapshot 1
//     # time: 2026-12-16T03:40:12Z
//     # port: COM1
//     # id: 1
//     # version: 1.4.0
//     # blocks: no
//     ?1 I00 0<TAB>@1 0 0 0
//     ...
//     # end: 103 requests
//
// One request a line, in the order of the command list: the request as sent
// (without its CR), then each log line of the request, TAB-separated. A
// block read ends in one more field, "sha256:<digest> <file>", or
// "sha256:- <file>" when no payload came. Any byte outside printable ASCII,
// and the backslash, is escaped (\t \r \n \\ \xHH), so a reply of any bytes
// reads back as it came and a raw TAB only ever separates fields.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace snapshot {

inline constexpr int kFormatVersion = 1;
inline constexpr std::string_view kFirstLinePrefix = "# tr-mx8qn-l_tool snapshot ";

// One request: a page (command index) with the entries of its key lists.
struct Request {
    int command = -1;
    std::vector<std::pair<int, int>> keys;  // list control, entry index
    bool block = false;                     // a payload read into a file
};

// The requests of a snapshot, in the order of the command list: the setting
// pages, with the block reads when asked for.
std::vector<Request> PlanRequests(bool withBlocks);

// The name of a block read's file, from its page and the values its Req
// `line` carries for the keys ("IE2-ch0.bin", "IG1-tableB-ch3.bin").
std::string BlockFileName(const Request& request, std::string_view line);

struct Record {
    std::string request;              // as the line carried it, without the CR
    // The request's log lines as logged, then for a block read its block
    // field (BlockField).
    std::vector<std::string> fields;
    bool complete = false;            // not written: whether the page's command ran to its end

    // Everything after the request, as the file carries it: what compares.
    std::string Value() const;
};

struct Header {
    std::string time;  // UTC, "2026-12-16T03:40:12Z"
    std::string port;
    std::string id;
    std::string version;
    bool blocks = false;
};

struct Snapshot {
    Header header;
    std::vector<Record> records;
};

// The block field of a payload with `digest` (empty: none came) in `file`.
std::string BlockField(const std::string& digest, const std::string& file);

// Bytes as the file carries them, and back (nullopt: a broken escape).
std::string Escape(std::string_view bytes);
std::optional<std::string> Unescape(std::string_view text);

std::string FormatSnapshot(const Snapshot& snapshot);
// A snapshot read back; nullopt with the reason (which line, what is
// wrong) for a damaged file or one of another format version.
std::optional<Snapshot> ParseSnapshot(std::string_view text, std::string* reason);

// "2026-12-16T03:40:12Z" for now.
std::string UtcTimeNow();

// A request whose replies differ, or that only one snapshot holds.
struct Difference {
    std::string request;
    std::optional<std::string> a;  // the value in A, nothing when A lacks it
    std::optional<std::string> b;
};

// The differing requests: A's order, then those only B holds. Requests and
// replies compare without the ID each header names ("?1 I00 0" of a unit
// with ID 1 is "?2 I00 0" of one with ID 2, "@1 0 4" its "@2 0 4"); a
// difference shows each side as its file has it.
std::vector<Difference> Compare(const Snapshot& a, const Snapshot& b);

}  // namespace snapshot
