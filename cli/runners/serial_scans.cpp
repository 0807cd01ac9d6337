#include "cli/runners/serial_scans.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "jobs/job_texts.h"
#include "link/com_ports.h"
#include "platform/stoppable_input.h"
#include "platform/text.h"
#include "platform/tick.h"

namespace {

constexpr const char* kBlanks = " \t";

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The same slot: as given, or the same COMn in another case.
bool SamePort(const std::string& slot, const std::string& named) {
    if (slot == named) return true;
    const int number = ComPortNumberOf(slot);
    return number != 0 && number == ComPortNumberOf(named);
}

bool IsUtf8(const std::string& text) { return platform::U32ToUtf8(platform::Utf8ToU32(text)) == text; }

// A line as it can be said: one that is no UTF-8 text has its bytes from
// 0x80 up written as \xNN (control bytes are the saying's to escape).
std::string Shown(const std::string& text) {
    if (IsUtf8(text)) return text;
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            shown += c;
        } else {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            shown += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
        }
    }
    return shown;
}

// "" for a serial, else why it is none.
std::string SerialProblem(const std::string& serial) {
    if (!IsUtf8(serial)) return "a serial is UTF-8 text";
    const std::u32string characters = platform::Utf8ToU32(serial);
    const bool control = std::any_of(characters.begin(), characters.end(), [](char32_t c) { return c < 0x20 || c == 0x7F; });
    if (control) return "a serial holds no control bytes";
    if (characters.size() > kLongestSerial) return "a serial is at most " + std::to_string(kLongestSerial) + " characters";
    return {};
}

std::string Listed(const std::vector<std::string>& ports) {
    std::string text;
    for (const std::string& port : ports) text += (text.empty() ? "" : ", ") + port;
    return text;
}

}  // namespace

struct SerialScans::Shared {
    Shared(std::vector<std::string> slots, int fd, Say sayLine, Scanned scannedSerial)
        : ports(std::move(slots)), pending(ports.size()), input(fd), say(std::move(sayLine)), scanned(std::move(scannedSerial)) {}

    const std::vector<std::string> ports;

    // The scans, guarded by `lock`.
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<std::optional<std::string>> pending;  // one per slot
    bool ended = false;
    bool stopped = false;

    platform::StoppableInput input;

    // The callbacks, one at a time and never once `quiet`.
    std::mutex calls;
    bool quiet = false;
    Say say;
    Scanned scanned;

    // Reading, on its own thread.
    std::string line;
    bool overlong = false;  // skipping the rest of a line that grew too long
    size_t skipped = 0;     // of it so far

    std::optional<size_t> SlotOf(const std::string& port) const {
        for (size_t i = 0; i < ports.size(); ++i) {
            if (SamePort(ports[i], port)) return i;
        }
        return std::nullopt;
    }

    void Tell(const std::string& text) {
        std::lock_guard hold(calls);
        if (!quiet && say) say(OneLine(text));
    }

    void TellScanned(size_t slot, const std::string& serial) {
        std::lock_guard hold(calls);
        if (!quiet && scanned) scanned(ports[slot], serial);
    }

    void Read() {
        char bytes[1024];
        for (;;) {
            const long long count = input.Read(bytes, sizeof bytes);
            if (count == platform::StoppableInput::kStopped) return;
            if (count <= 0) break;
            if (!Feed(std::string_view(bytes, static_cast<size_t>(count)))) break;
        }
        // A last line without its line end counts too.
        if (!overlong && !line.empty()) Feed("\n");
        line.clear();
        std::lock_guard hold(lock);
        ended = true;
        changed.notify_all();
    }

    // False once the input is plainly no scanner's: a stream without line
    // ends (/dev/zero) would keep the reader busy for ever.
    bool Feed(std::string_view bytes) {
        for (const char byte : bytes) {
            if (byte == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!overlong) Apply(line);
                line.clear();
                overlong = false;
                skipped = 0;
            } else if (overlong && ++skipped > kLongestSkip) {
                Tell("scan: standard input brings no line ends (" + std::to_string(kLongestSkip) +
                     " bytes without one): it is read no more");
                return false;
            } else if (!overlong) {
                line += byte;
                // The longest line and its CR: past that the line is said
                // once and its rest skipped as it comes.
                if (line.size() > kLongestScanLine + 1) {
                    overlong = true;
                    line.clear();
                    SayOverlong();
                }
            }
        }
        return true;
    }

    void SayOverlong() { Tell("scan: a line of more than " + std::to_string(kLongestScanLine) + " bytes is skipped"); }

    void Apply(const std::string& raw) {
        if (raw.size() > kLongestScanLine) return SayOverlong();
        const std::string text = Trimmed(raw);
        if (text.empty()) return;
        const auto refuse = [&](const std::string& why) { Tell("scan \"" + Shown(text) + "\": " + why); };
        const size_t blank = text.find_first_of(kBlanks);
        const std::string first = text.substr(0, blank);
        const std::string rest = blank == std::string::npos ? std::string() : Trimmed(text.substr(blank));
        std::optional<size_t> slot = SlotOf(first);
        std::string serial = rest;
        if (ports.size() == 1 && !(slot && !rest.empty())) {
            slot = 0;  // the whole line is the one slot's serial
            serial = text;
        }
        if (!slot) return refuse("no slot " + first + " (" + Listed(ports) + ")");
        if (serial.empty()) return refuse("no serial after the port: a line is PORT SERIAL");
        if (std::string problem = SerialProblem(serial); !problem.empty()) return refuse(problem);
        std::optional<std::string> replaced;
        {
            std::lock_guard hold(lock);
            replaced = std::exchange(pending[*slot], serial);
            changed.notify_all();
        }
        if (replaced) Tell(ports[*slot] + ": serial " + serial + " replaces " + *replaced + ", which no unit took");
        TellScanned(*slot, serial);
    }
};

SerialScans::SerialScans(std::vector<std::string> ports, int fd, Say say, Scanned scanned)
    : m_shared(std::make_shared<Shared>(std::move(ports), fd, std::move(say), std::move(scanned))) {}

SerialScans::~SerialScans() { Stop(); }

void SerialScans::Start() {
    if (m_reader.joinable()) return;
    // The thread keeps the state alive: where a read cannot be ended it is
    // left to the process's end, and may return after this object is gone.
    m_reader = std::thread([shared = m_shared] { shared->Read(); });
}

void SerialScans::Stop() {
    {
        std::lock_guard hold(m_shared->calls);
        m_shared->quiet = true;
    }
    {
        std::lock_guard hold(m_shared->lock);
        m_shared->stopped = true;
        m_shared->changed.notify_all();
    }
    m_shared->input.Stop();
    if (!m_reader.joinable()) return;
    if (platform::StoppableInput::StopEndsRead()) {
        m_reader.join();
    } else {
        m_reader.detach();
    }
}

std::optional<std::string> SerialScans::Take(const std::string& port) {
    const std::optional<size_t> slot = m_shared->SlotOf(port);
    if (!slot) return std::nullopt;
    std::lock_guard hold(m_shared->lock);
    return std::exchange(m_shared->pending[*slot], std::nullopt);
}

bool SerialScans::WaitFor(const std::string& port, uint32_t ms) {
    const std::optional<size_t> slot = m_shared->SlotOf(port);
    if (!slot) return false;
    platform::TickClock& clock = platform::Clock();
    const uint32_t start = clock.Now();
    std::unique_lock hold(m_shared->lock);
    for (;;) {
        if (m_shared->pending[*slot]) return true;
        if (m_shared->ended || m_shared->stopped) return false;
        const uint32_t waited = platform::TicksSince(start, clock.Now());
        if (waited >= ms) return false;
        clock.WaitFor(m_shared->changed, hold, ms - waited);
    }
}

bool SerialScans::Ended() const {
    std::lock_guard hold(m_shared->lock);
    return m_shared->ended;
}
