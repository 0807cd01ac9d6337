#include "link/server_refusal.h"

#include <algorithm>

namespace {

constexpr uint32_t kWatchFloorMs = 100;
constexpr uint32_t kWatchCeilingMs = 600;
// The most of the server's words that a refusal repeats.
constexpr size_t kWordsShown = 80;

struct KnownRefusal {
    std::string_view text;
    std::string_view meaning;
};

// ser2net's words, found anywhere in what came (an RFC 2217 accepter puts
// its Telnet negotiation before them).
constexpr KnownRefusal kKnownRefusals[] = {
    {"Port already in use", "in use (the server serves another client)"},
    {"Object was already in use", "in use (the server's device is held by another program)"},
};

// Telnet's command bytes (RFC 854): IAC, then a command; an option's
// negotiation (WILL, WONT, DO, DONT) names the option in a third byte, and a
// subnegotiation runs to IAC SE.
constexpr unsigned char kIac = 255;
constexpr unsigned char kSubnegotiation = 250;
constexpr unsigned char kSubnegotiationEnd = 240;
constexpr unsigned char kWill = 251;

// Where the Telnet command that starts at `at` (an IAC) ends.
size_t AfterTelnetCommand(std::string_view sent, size_t at) {
    if (at + 1 >= sent.size()) return sent.size();
    const auto command = static_cast<unsigned char>(sent[at + 1]);
    if (command >= kWill && command != kIac) return std::min(at + 3, sent.size());
    if (command != kSubnegotiation) return at + 2;
    for (size_t i = at + 2; i + 1 < sent.size(); ++i) {
        if (static_cast<unsigned char>(sent[i]) == kIac && static_cast<unsigned char>(sent[i + 1]) == kSubnegotiationEnd) {
            return i + 2;
        }
    }
    return sent.size();
}

// The server's own words, printable and on one line: its last non-empty
// line, Telnet commands and other control bytes left out.
std::string WordsOf(std::string_view sent) {
    std::string words;
    std::string line;
    for (size_t i = 0; i < sent.size(); ++i) {
        const char c = sent[i];
        if (static_cast<unsigned char>(c) == kIac) {
            i = AfterTelnetCommand(sent, i) - 1;
        } else if (c == '\r' || c == '\n') {
            if (!line.empty()) words = std::move(line);
            line.clear();
        } else if (c >= ' ' && c <= '~') {
            line += c;
        }
    }
    if (!line.empty()) words = std::move(line);
    if (words.size() > kWordsShown) words = words.substr(0, kWordsShown) + "...";
    return words;
}

}  // namespace

uint32_t RefusalWatchMs(uint32_t connectMs) {
    const uint64_t wanted = 3ULL * connectMs;
    return static_cast<uint32_t>(std::clamp<uint64_t>(wanted, kWatchFloorMs, kWatchCeilingMs));
}

bool SaysRefusal(std::string_view sent) {
    return std::any_of(std::begin(kKnownRefusals), std::end(kKnownRefusals), [sent](const KnownRefusal& known) {
        return sent.find(known.text) != std::string_view::npos;
    });
}

ServerRefusal RefusalOf(const std::string& portName, std::string_view sent) {
    for (const KnownRefusal& known : kKnownRefusals) {
        if (sent.find(known.text) != std::string_view::npos) return {true, portName + ": " + std::string(known.meaning)};
    }
    // Closed without a word (Telnet's negotiation is none): as a server
    // that takes one client at a time and closes on the next.
    const std::string words = WordsOf(sent);
    if (words.empty()) return {true, portName + ": in use (the server closed the connection at once)"};
    return {false, portName + ": refused by the server (\"" + words + "\")"};
}
