// The receive path: the ring and its readers fed from arbitrary byte streams
// in arbitrary chunks, some stored before a read, some arriving while a
// reader waits, at arbitrary moments, and long runs that fill the ring to
// its last place. Every result is checked against a model of the ring as an
// unbounded queue cut at kRingSize - 1 unread bytes:
//   - ReadLine stores at most 100 characters, none below 0x20, and no byte
//     past the CR that ends its line; the rest of the line when it is cut,
//     and everything behind the CR, stay unread for the next reply;
//   - ReadBytes takes exactly its count, whatever the bytes, and never
//     writes past it;
//   - a reader times out only once more than its limit has passed, modulo
//     2^32, and not while a byte is waiting;
//   - the writer never stores more than kRingSize - 1 unread bytes and
//     loses none it accepted.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fuzzers/fuzz_clock.h"
#include "link/serial_link.h"

namespace {

constexpr uint8_t kCR = 13;
constexpr uint32_t kLineLimit = 100;
constexpr uint32_t kCapacity = SerialLink::kRingSize - 1;
constexpr uint8_t kCanary = 0xA5;
constexpr size_t kSlack = 64;  // canary bytes behind what a reader may write

class Link final : public SerialLink {};

struct Arrival {
    uint32_t at;  // ms after the start of the read that sees it
    std::vector<uint8_t> bytes;
};

// What the ring must hold, and the bytes that arrive during the next read.
struct Model {
    std::deque<uint8_t> unread;
    std::deque<Arrival> arrivals;

    uint32_t Accept(const std::vector<uint8_t>& bytes) {
        const size_t room = kCapacity - unread.size();
        const size_t fit = bytes.size() < room ? bytes.size() : room;
        unread.insert(unread.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(fit));
        return static_cast<uint32_t>(fit);
    }

    // A reader found the ring empty at `elapsed`: the next arrival comes if
    // it is due before the limit has passed; otherwise time runs out.
    void Wait(uint32_t* elapsed, uint32_t limit) {
        const uint64_t deadline = uint64_t{limit} + 1;
        if (!arrivals.empty() && arrivals.front().at <= deadline) {
            if (arrivals.front().at > *elapsed) *elapsed = arrivals.front().at;
            Accept(arrivals.front().bytes);
            arrivals.pop_front();
        } else {
            *elapsed = static_cast<uint32_t>(deadline);
        }
    }

    int ReadLine(std::vector<uint8_t>* line, uint32_t limit) {
        uint32_t elapsed = 0;
        for (;;) {
            if (elapsed > limit) return -2;
            if (unread.empty()) {
                Wait(&elapsed, limit);
                continue;
            }
            const uint8_t byte = unread.front();
            unread.pop_front();
            if (byte == kCR) return 0;
            if (byte >= 0x20) line->push_back(byte);
            if (line->size() == kLineLimit) return 0;
        }
    }

    int ReadBytes(std::vector<uint8_t>* bytes, uint32_t count, uint32_t limit) {
        if (count == 0) return 0;
        uint32_t elapsed = 0;
        for (;;) {
            if (elapsed > limit) return -2;
            if (unread.empty()) {
                Wait(&elapsed, limit);
                continue;
            }
            bytes->push_back(unread.front());
            unread.pop_front();
            if (bytes->size() == count) return 0;
        }
    }
};

std::string Describe(const char* what, int got, int expected) {
    return std::string(what) + ": result " + std::to_string(got) + ", expected " + std::to_string(expected);
}

class Run {
public:
    explicit Run(uint32_t startTick) : m_clock(startTick) {
        m_clock.OnWait([this](uint32_t longest, uint32_t* waited) { return Deliver(longest, waited); });
    }

    void Store(const std::vector<uint8_t>& bytes) {
        const uint32_t stored = m_link.StoreReceivedBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        FUZZ_CHECK(stored == m_model.Accept(bytes), "the writer stored " + std::to_string(stored) + " of " +
                                                         std::to_string(bytes.size()) + " bytes with room for " +
                                                         std::to_string(kCapacity - (m_model.unread.size() - stored)));
        CheckUnread();
    }

    void Queue(Arrival arrival) { m_model.arrivals.push_back(std::move(arrival)); }

    void ReadLine(uint32_t limit) {
        std::vector<uint8_t> buffer(kLineLimit + 1 + kSlack, kCanary);
        std::vector<uint8_t> expected;
        m_readStart = m_clock.Now();
        m_pending = m_model.arrivals;
        const int result = m_link.ReadLine(buffer.data(), limit);
        const int modelResult = m_model.ReadLine(&expected, limit);
        FUZZ_CHECK(result == modelResult, Describe("ReadLine", result, modelResult));
        CheckTaken(buffer, expected, "ReadLine");
        for (size_t i = 0; i < expected.size(); ++i) {
            FUZZ_CHECK(buffer[i] >= 0x20, "ReadLine stored a control byte");
        }
        FUZZ_CHECK(expected.size() <= kLineLimit, "ReadLine stored more than 100 characters");
        AfterRead();
    }

    void ReadBytes(uint32_t count, uint32_t limit) {
        std::vector<uint8_t> buffer(count + kSlack, kCanary);
        std::vector<uint8_t> expected;
        m_readStart = m_clock.Now();
        m_pending = m_model.arrivals;
        const int result = m_link.ReadBytes(buffer.data(), count, limit);
        const int modelResult = m_model.ReadBytes(&expected, count, limit);
        FUZZ_CHECK(result == modelResult, Describe("ReadBytes", result, modelResult));
        CheckTaken(buffer, expected, "ReadBytes");
        AfterRead();
    }

    void Clear() {
        m_link.ClearReceiveRing();
        m_model.unread.clear();
        CheckUnread();
    }

private:
    // The clock's hook: stores the next arrival when it is due within this wait.
    bool Deliver(uint32_t longest, uint32_t* waited) {
        if (m_pending.empty()) return false;
        const uint32_t elapsed = platform::TicksSince(m_readStart, m_clock.Now());
        const Arrival& next = m_pending.front();
        if (uint64_t{next.at} > uint64_t{elapsed} + longest) return false;
        *waited = next.at > elapsed ? next.at - elapsed : 0;
        m_link.StoreReceivedBytes(next.bytes.data(), static_cast<uint32_t>(next.bytes.size()));
        m_pending.pop_front();
        return true;
    }

    void CheckTaken(const std::vector<uint8_t>& buffer, const std::vector<uint8_t>& expected, const char* reader) {
        for (size_t i = 0; i < expected.size(); ++i) {
            FUZZ_CHECK(buffer[i] == expected[i], std::string(reader) + ": byte " + std::to_string(i) + " differs");
        }
        for (size_t i = expected.size(); i < buffer.size(); ++i) {
            FUZZ_CHECK(buffer[i] == kCanary, std::string(reader) + " wrote byte " + std::to_string(i) +
                                                  " past the " + std::to_string(expected.size()) + " it took");
        }
        CheckUnread();
    }

    // Arrivals the read did not wait for come in right after it, in order.
    void AfterRead() {
        FUZZ_CHECK(m_pending.size() == m_model.arrivals.size(), "the reader waited other times than the model");
        for (const Arrival& late : m_pending) {
            m_link.StoreReceivedBytes(late.bytes.data(), static_cast<uint32_t>(late.bytes.size()));
            m_model.Accept(late.bytes);
        }
        m_pending.clear();
        m_model.arrivals.clear();
        CheckUnread();
    }

    void CheckUnread() {
        const uint32_t unread = m_link.UnreadBytes();
        FUZZ_CHECK(unread <= kCapacity, "more than " + std::to_string(kCapacity) + " unread bytes");
        FUZZ_CHECK(unread == m_model.unread.size(), "unread bytes: " + std::to_string(unread) + ", expected " +
                                                         std::to_string(m_model.unread.size()));
    }

    fuzz::StepClock m_clock;
    Link m_link;
    Model m_model;
    std::deque<Arrival> m_pending;  // the model's arrivals, as the clock delivers them
    uint32_t m_readStart = 0;
};

std::vector<uint8_t> Chunk(FuzzedDataProvider& data, size_t longest) {
    return data.ConsumeBytes<uint8_t>(data.ConsumeIntegralInRange<size_t>(0, longest));
}

// A run as long as the ring and more, from a few input bytes: a start value
// and a step (a CR now and then among them), so that the ring fills to its
// last place and wraps without an input of 64 KiB.
std::vector<uint8_t> LongRun(FuzzedDataProvider& data) {
    std::vector<uint8_t> run(data.ConsumeIntegralInRange<size_t>(0, kCapacity + 100));
    uint8_t value = data.ConsumeIntegral<uint8_t>();
    const uint8_t step = data.ConsumeIntegral<uint8_t>();
    for (uint8_t& byte : run) {
        byte = value;
        value = static_cast<uint8_t>(value + step);
    }
    return run;
}

uint32_t Limit(FuzzedDataProvider& data) {
    // Mostly short limits; now and then one of the program's own.
    // (A limit of 2^32 - 1 ms cannot pass on a 32-bit counter: the longest is one less.)
    static constexpr uint32_t kLimits[] = {0, 1, 10000, 60000, 512000, UINT32_MAX - 1};
    return data.ConsumeBool() ? data.PickValueInArray(kLimits) : data.ConsumeIntegralInRange<uint32_t>(0, 3000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    // The tick count starts anywhere, so waits also cross its wrap through 0.
    Run run(data.ConsumeIntegral<uint32_t>());
    uint32_t at = 0;
    while (data.remaining_bytes() > 0) {
        // 0 to 5 as the seeds have them; 6, a long run, is the fuzzer's to find.
        switch (data.ConsumeIntegralInRange(0, 6)) {
            case 0: run.Store(Chunk(data, 1100)); break;
            case 1:
                at += data.ConsumeIntegralInRange<uint32_t>(0, 4000);
                run.Queue({at, Chunk(data, 300)});
                break;
            case 2: run.ReadLine(Limit(data)); at = 0; break;
            // Up to a whole ring's worth; two bytes of input, as the seeds lay them out.
            case 3: run.ReadBytes(data.ConsumeIntegralInRange<uint32_t>(0, UINT16_MAX), Limit(data)); at = 0; break;
            case 4: run.Clear(); break;
            case 6: run.Store(LongRun(data)); break;
            default: run.Store({kCR}); break;
        }
    }
    return 0;
}
