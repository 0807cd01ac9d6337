#pragma once
// The I/O loop: one thread, poll-based. Reads what the tool sends (paced
// when --baud is given), hands it through the framer and the command-line
// parser to the unit, shapes the unit's answer with the fault settings and
// writes it out (paced, delayed or split as asked). The unit on the line can
// be taken away and a new one put in while the line stays (SIGUSR1, SIGUSR2).
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "sim/faults.h"
#include "sim/fixture.h"
#include "sim/framer.h"
#include "sim/options.h"
#include "sim/pacer.h"
#include "sim/served_line.h"

namespace sim {

class Server {
public:
    using Clock = std::chrono::steady_clock;
    // The time the loop goes by; a test passes a clock of its own, so that
    // a silence can end without the test waiting for it.
    using NowSource = std::function<Clock::time_point()>;

    // `stopFd`: a descriptor that becomes readable when the program is to end
    // (the signalfd of SIGINT and SIGTERM). `swapFd`: the signalfd of SIGUSR1
    // (the unit is taken away) and SIGUSR2 (a new unit is put in), non-blocking;
    // -1: none.
    Server(const Options& options, ServedLine& line, Fixture& fixture, int stopFd, int swapFd = -1,
           NowSource now = SteadyNow);
    // Serves until stopped or the line ends; returns the exit status.
    int Run();

private:
    static Clock::time_point SteadyNow() { return Clock::now(); }
    static constexpr size_t kChunk = 65536;
    // How long a hang-up after the bytes sent waits for the tool to take them
    // off the line; it goes on reading while it has room, so this is only
    // reached when it has stopped reading.
    static constexpr std::chrono::milliseconds kDeliveryLimit{500};

    struct Pending {
        std::vector<uint8_t> bytes;
        size_t sent = 0;
        Clock::time_point due;
        std::chrono::milliseconds byteGap{0};
    };
    enum class Step { Go, Stop, Fail };

    Step Transmit(Clock::time_point now);
    // Bytes the unit may still send before --hangup-after-sent closes the line.
    size_t SendAllowance() const;
    Step Receive(Clock::time_point now);
    Step WatchPeer();
    // --verbose: each time the tool has opened or closed the line.
    void SayPeerSessions();
    void CheckPayloadStall(Clock::time_point now);
    void HandleEvents(Clock::time_point now);
    void TakeLine(const std::string& text, Clock::time_point now);
    void TakePayload(const Framer::Event& event, Clock::time_point now);
    void StartSilence(Clock::time_point now);
    bool Silent(Clock::time_point now) const { return now < m_silentUntil; }
    // --reset-in-payload: the unit restarts in the middle of a payload.
    void ResetInPayload();
    void Deliver(Outcome outcome, Clock::time_point now);
    // Time until the loop has something to do without an event; negative: none.
    int64_t WaitNanoseconds(Clock::time_point now, bool readPaused);
    void Log(const std::string& direction, const std::vector<uint8_t>& bytes) const;
    // Takes the swap signals waiting, in the order the kernel hands them out.
    void Swap();
    void TakeUnitAway();
    void PutUnitIn();
    // What the loop held for the unit that has gone: the line begun, the
    // payload expected, the replies not yet sent, its command count, its silence.
    void ForgetUnit();
    Unit& TheUnit() { return m_fixture.CurrentUnit(); }
    const FaultSettings& Faults() const { return m_fixture.Faults(); }

    // The block payload on its way in (Set).
    struct IncomingPayload {
        uint64_t taken = 0;        // bytes handed to the unit so far
        bool endsInReset = false;  // the framer expects only the bytes before the reset
    };

    const Options& m_options;
    ServedLine& m_line;
    Fixture& m_fixture;
    int m_stopFd;
    int m_swapFd;
    Framer m_framer;
    LinePacer m_rxPacer;
    LinePacer m_txPacer;
    std::deque<Pending> m_queue;
    bool m_waitWritable = false;
    uint64_t m_received = 0;
    uint64_t m_sent = 0;
    unsigned m_opensSaid = 0;   // --verbose: the tool's sessions said so far
    unsigned m_closesSaid = 0;
    Clock::time_point m_lastReceived{};
    // A block payload that stops for this long is given up (the tool sends
    // a payload in one go right after the go-ahead).
    std::chrono::milliseconds m_payloadStallLimit;
    uint64_t m_commands = 0;  // command lines of the unit on the fixture
    NowSource m_now;
    Clock::time_point m_silentUntil = Clock::time_point::min();
    IncomingPayload m_incoming;
    std::vector<uint8_t> m_readBuffer;
};

}  // namespace sim
