/*
 * Runs the simulated unit's event loop on one thread. Each pass of Run gives up a stalled payload,
 * writes what is due, waits in ppoll and then handles signals, peer changes and input. Receive
 * feeds bytes to the framer, HandleEvents sorts the resulting lines and payload pieces, and
 * Deliver turns the unit's outcome into queue entries that Transmit writes on a later pass. The
 * byte totals and pacers belong to the line and outlast a unit swap, while the queue, command
 * count and silence are dropped with the unit.
 */
#include "sim/server.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "sim/command_line.h"

namespace sim {

Server::Server(const Options& options, ServedLine& line, Fixture& fixture, int stopFd, int swapFd, NowSource now)
    : m_options(options),
      m_line(line),
      m_fixture(fixture),
      m_stopFd(stopFd),
      m_swapFd(swapFd),
      m_rxPacer(options.baud),
      m_txPacer(options.baud),
      m_payloadStallLimit(options.payloadTimeoutMs),
      m_now(std::move(now)),
      m_readBuffer(kChunk) {}

int Server::Run() {
    for (;;) {
        Clock::time_point now = m_now();
        CheckPayloadStall(now);
        if (const Step step = Transmit(now); step != Step::Go) return step == Step::Stop ? 0 : 1;
        // While the pacer allows nothing, POLLIN is left out: waiting bytes would otherwise make
        // ppoll return at once, over and over, until the next byte may pass.
        const bool readPaused = m_rxPacer.Allowance(now) == 0;
        pollfd fds[4] = {};
        fds[0] = {m_line.Fd(), static_cast<short>((readPaused ? 0 : POLLIN) | (m_waitWritable ? POLLOUT : 0)), 0};
        fds[1] = {m_stopFd, POLLIN, 0};
        fds[2] = {m_line.WatchFd(), POLLIN, 0};  // a negative descriptor is skipped by poll
        fds[3] = {m_swapFd, POLLIN, 0};
        const int64_t waitNs = WaitNanoseconds(now, readPaused);
        // Nanoseconds matter here: at 19200 bit/s one byte takes 10 / 19200 s, about 520833 ns,
        // which the whole milliseconds of poll could not express.
        timespec timeout = {static_cast<time_t>(waitNs / 1000000000), static_cast<long>(waitNs % 1000000000)};
        const int n = ::ppoll(fds, 4, waitNs < 0 ? nullptr : &timeout, nullptr);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::perror("tr-mx8qn-l_sim: poll");
            return 1;
        }
        if (fds[1].revents != 0) return 0;
        // Before the bytes that are waiting: those came to whatever unit
        // the signals leave on the fixture.
        if (fds[3].revents != 0) Swap();
        if (fds[2].revents != 0 && WatchPeer() == Step::Stop) return 0;
        now = m_now();
        if (fds[0].revents & POLLOUT) m_waitWritable = false;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            const Step step = Receive(now);
            if (step != Step::Go) return step == Step::Stop ? 0 : 1;
        }
    }
}

// Takes the earliest of three timers: the queue's head (once both its due time and the pacer
// permit), the end of a read pause, and the payload stall. With m_waitWritable set the queue needs
// no timer, as POLLOUT ends the wait. A time already past gives 0, because a negative result means
// waiting without end.
int64_t Server::WaitNanoseconds(Clock::time_point now, bool readPaused) {
    Clock::time_point wake = Clock::time_point::max();
    if (!m_queue.empty() && !m_waitWritable) wake = std::max(m_queue.front().due, m_txPacer.NextByteAt(now));
    if (readPaused) wake = std::min(wake, m_rxPacer.NextByteAt(now));
    if (m_framer.PayloadOutstanding() > 0) wake = std::min(wake, m_lastReceived + m_payloadStallLimit);
    if (wake == Clock::time_point::max()) return -1;
    return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now).count());
}

// The time runs from the last bytes received, at first those of the command that asked for the
// payload. With a limit of 5000 ms and the last bytes at 2000 ms, the payload is given up from
// 7000 ms on.
void Server::CheckPayloadStall(Clock::time_point now) {
    if (m_framer.PayloadOutstanding() == 0 || now - m_lastReceived < m_payloadStallLimit) return;
    if (m_options.verbose) {
        std::fprintf(stderr, "<- (payload stalled, %zu bytes missing)\n", m_framer.PayloadOutstanding());
    }
    m_framer.CancelPayload();
    m_incoming = {};
    Deliver(TheUnit().OnPayloadStalled(), now);
}

Server::Step Server::WatchPeer() {
    const ServedLine::PeerChange change = m_line.ReadWatch();
    SayPeerSessions();
    if (change == ServedLine::PeerChange::Closed && m_options.exitAfterHangup) return Step::Stop;
    return Step::Go;
}

void Server::SayPeerSessions() {
    if (!m_options.verbose) return;
    // Counted, not taken from the last change: an open and its close can
    // come in one read of the watch. Each session's close after its open.
    for (;;) {
        // With 2 opens and 1 close to tell and nothing said yet, the loop prints open 1, close 1,
        // open 2.
        if (m_closesSaid < m_opensSaid && m_closesSaid < m_line.SessionsEnded()) {
            std::fprintf(stderr, "tr-mx8qn-l_sim: the tool closed the line (session %u)\n", ++m_closesSaid);
        } else if (m_opensSaid < m_line.Sessions()) {
            std::fprintf(stderr, "tr-mx8qn-l_sim: the tool opened the line (session %u)\n", ++m_opensSaid);
        } else {
            return;
        }
    }
}

// Works on the head of the queue only, so a delayed reply holds back those behind it and replies
// keep their order. When the head is not due or the pacer is spent, WaitNanoseconds times the next
// try; when the line is full, POLLOUT does.
Server::Step Server::Transmit(Clock::time_point now) {
    while (!m_queue.empty() && !m_waitWritable) {
        Pending& head = m_queue.front();
        if (now < head.due) return Step::Go;
        size_t want = std::min(head.bytes.size() - head.sent, kChunk);
        if (head.byteGap.count() > 0) want = 1;
        want = std::min({want, m_txPacer.Allowance(now), SendAllowance()});
        if (want == 0) return Step::Go;
        const ssize_t n = ::write(m_line.Fd(), head.bytes.data() + head.sent, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                m_waitWritable = true;
                return Step::Go;
            }
            std::perror("tr-mx8qn-l_sim: write");
            return Step::Fail;
        }
        m_txPacer.Consume(static_cast<size_t>(n), now);
        m_sent += static_cast<uint64_t>(n);
        if (m_options.hangupAfterSent && m_sent >= *m_options.hangupAfterSent) {
            if (m_options.verbose) std::fprintf(stderr, "tr-mx8qn-l_sim: hanging up after %llu bytes sent\n",
                                                static_cast<unsigned long long>(m_sent));
            m_line.CloseWhenDelivered(kDeliveryLimit);
            return Step::Stop;
        }
        head.sent += static_cast<size_t>(n);
        if (head.sent == head.bytes.size()) {
            m_queue.pop_front();
        } else if (head.byteGap.count() > 0) {
            // Counted from this write, so 5 bytes with a gap of 20 ms take at least 80 ms: no gap
            // follows the last byte.
            head.due = now + head.byteGap;
        }
    }
    return Step::Go;
}

size_t Server::SendAllowance() const {
    if (!m_options.hangupAfterSent) return kChunk;
    // Each write is capped by this value, so m_sent cannot pass the limit and the subtraction
    // cannot wrap. With a limit of 100 and 90 sent, 10 remain.
    return static_cast<size_t>(std::min<uint64_t>(kChunk, *m_options.hangupAfterSent - m_sent));
}

Server::Step Server::Receive(Clock::time_point now) {
    size_t limit = std::min(kChunk, m_rxPacer.Allowance(now));
    if (m_options.hangupAfter) limit = static_cast<size_t>(std::min<uint64_t>(limit, *m_options.hangupAfter - m_received));
    // A read of zero bytes would return 0 and be taken for a line that has gone.
    if (limit == 0) return Step::Go;
    const ssize_t n = ::read(m_line.Fd(), m_readBuffer.data(), limit);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Step::Go;
    if (n <= 0) {
        // A device that hung up or went away; a pty master never gets here
        // while the unit holds its own slave descriptor.
        if (m_options.exitAfterHangup) return Step::Stop;
        std::fprintf(stderr, "tr-mx8qn-l_sim: the line %s has gone\n", m_line.Path().c_str());
        return Step::Fail;
    }
    m_rxPacer.Consume(static_cast<size_t>(n), now);
    m_received += static_cast<uint64_t>(n);
    m_lastReceived = now;
    // The bytes of this last read are counted but not fed to the framer, so a command they
    // complete gets no answer.
    if (m_options.hangupAfter && m_received >= *m_options.hangupAfter) {
        if (m_options.verbose) std::fprintf(stderr, "tr-mx8qn-l_sim: hanging up after %llu bytes\n",
                                            static_cast<unsigned long long>(m_received));
        m_line.Close();
        return Step::Stop;
    }
    if (!m_fixture.Present()) {
        if (m_options.verbose) std::fprintf(stderr, "<- (%zd bytes dropped, no unit)\n", n);
        return Step::Go;
    }
    if (Silent(now)) {
        if (m_options.verbose) std::fprintf(stderr, "<- (%zd bytes dropped, silent)\n", n);
        return Step::Go;
    }
    m_framer.Feed(std::span<const uint8_t>(m_readBuffer.data(), static_cast<size_t>(n)));
    HandleEvents(now);
    return Step::Go;
}

// Events are taken one at a time because handling a line can call ExpectPayload through Deliver,
// and that must happen before the framer is asked about the bytes behind that line.
void Server::HandleEvents(Clock::time_point now) {
    Framer::Event event;
    while (m_framer.Next(&event)) {
        switch (event.kind) {
        case Framer::EventKind::Line:
            TakeLine(event.line, now);
            break;
        case Framer::EventKind::Overlong:
            if (m_options.verbose) std::fprintf(stderr, "<- (line of more than %zu bytes)\n", Framer::kLineLimit);
            ++m_commands;
            Deliver(TheUnit().OnOverlongLine(), now);
            break;
        case Framer::EventKind::Payload:
            TakePayload(event, now);
            break;
        }
    }
}

void Server::TakeLine(const std::string& text, Clock::time_point now) {
    const CommandLine line = ParseCommandLine(text);
    if (m_options.verbose) std::fprintf(stderr, "<- %s\n", text.c_str());
    if (!TheUnit().Addressed(line)) return;
    // Lines not addressed to this unit do not move the command number that the faults go by; a
    // command that starts a silence does.
    ++m_commands;
    if (StartsSilence(Faults(), m_commands)) {
        StartSilence(now);
        return;
    }
    Deliver(TheUnit().OnLine(line), now);
}

void Server::TakePayload(const Framer::Event& event, Clock::time_point now) {
    std::span<const uint8_t> piece = event.payload;
    std::vector<uint8_t> corrupted;
    if (const auto index = CorruptedByteIn(Faults(), m_commands, m_incoming.taken, piece.size())) {
        // The framer's bytes are read-only, so the change is made in a copy that must live until
        // OnPayload has returned. The index counts within the piece: with 256 bytes already taken,
        // index 44 is payload byte 300.
        corrupted.assign(piece.begin(), piece.end());
        corrupted[*index] = Corrupted(corrupted[*index]);
        piece = corrupted;
    }
    m_incoming.taken += piece.size();
    // The framer's payload ends at the reset, the unit's does not.
    const bool resets = m_incoming.endsInReset && event.payloadComplete;
    // With 1000 bytes announced and a reset after 400, the framer reports completion at 400; the
    // unit is told the payload is not complete, and its block is then cancelled.
    Deliver(TheUnit().OnPayload(piece, event.payloadComplete && !resets), now);
    if (resets) {
        ResetInPayload();
    } else if (m_options.verbose && event.payloadComplete) {
        std::fprintf(stderr, "<- (payload complete)\n");
    }
}

void Server::StartSilence(Clock::time_point now) {
    if (m_options.verbose) std::fprintf(stderr, "   (silent for %u ms)\n", *Faults().silentForMs);
    m_silentUntil = now + std::chrono::milliseconds(*Faults().silentForMs);
    // What came in with the line came within the silence too, unless it
    // lasts no time at all.
    if (Silent(now)) m_framer.Restart();
}

void Server::ResetInPayload() {
    if (m_options.verbose) {
        std::fprintf(stderr, "   (reset after %llu payload bytes)\n", static_cast<unsigned long long>(m_incoming.taken));
    }
    TheUnit().CancelBlock();
    m_incoming = {};
}

void Server::Deliver(Outcome outcome, Clock::time_point now) {
    const size_t expect = outcome.expectPayload;
    ShapedOutcome shaped = ShapeOutcome(Faults(), std::move(outcome), m_commands);
    if (shaped.cancelBlock) {
        TheUnit().CancelBlock();
    } else {
        if (shaped.refusePayload) TheUnit().RefusePayload();
        // Left alone when nothing new is expected, so the count of bytes taken survives the
        // outcomes delivered between two pieces of a payload.
        if (expect > 0) m_incoming = {0, shaped.resetAfter.has_value()};
        m_framer.ExpectPayload(shaped.resetAfter.value_or(expect));
    }
    // Delays count from the same moment, not from one another, and the log line is written on
    // queueing, before the bytes leave.
    for (Transmission& t : shaped.transmissions) {
        Log("->", t.bytes);
        m_queue.push_back({std::move(t.bytes), 0, now + std::chrono::milliseconds(t.delayMs),
                           std::chrono::milliseconds(t.byteGapMs)});
    }
    // Reset before the first byte of the payload: the go-ahead has gone out.
    if (shaped.resetAfter == 0u) ResetInPayload();
}

void Server::Swap() {
    signalfd_siginfo signals[8];
    for (;;) {
        const ssize_t n = ::read(m_swapFd, signals, sizeof signals);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // Standard signals do not queue up: SIGUSR2 sent twice before this read can arrive as one
        // and put in one unit.
        for (size_t i = 0; i < static_cast<size_t>(n) / sizeof signals[0]; ++i) {
            if (signals[i].ssi_signo == SIGUSR1) TakeUnitAway();
            if (signals[i].ssi_signo == SIGUSR2) PutUnitIn();
        }
    }
}

void Server::TakeUnitAway() {
    if (!m_fixture.Present()) return;
    m_fixture.TakeAway();
    ForgetUnit();
    std::fprintf(stderr, "tr-mx8qn-l_sim: unit %u away\n", m_fixture.UnitNumber());
}

void Server::PutUnitIn() {
    TakeUnitAway();
    std::string error;
    if (!m_fixture.PutIn(&error)) std::fprintf(stderr, "tr-mx8qn-l_sim: %s\n", error.c_str());
    // Repeated here because TakeUnitAway returns early when the fixture was empty.
    ForgetUnit();
    std::fprintf(stderr, "tr-mx8qn-l_sim: unit %u in\n", m_fixture.UnitNumber());
}

void Server::ForgetUnit() {
    m_framer.Restart();
    m_incoming = {};
    // A unit unplugged says nothing more, not even the rest of a reply.
    m_queue.clear();
    // From 0 the new unit's first command is number 1, so faults tied to a command number start
    // afresh.
    m_commands = 0;
    m_silentUntil = Clock::time_point::min();
}

void Server::Log(const std::string& direction, const std::vector<uint8_t>& bytes) const {
    if (!m_options.verbose) return;
    // Told by shape alone: up to 128 bytes from '@' to a carriage return print as text without the
    // return, others only as a size. The empty test comes first because front and back need an
    // element.
    const bool line = !bytes.empty() && bytes.front() == '@' && bytes.back() == '\r' && bytes.size() <= 128;
    if (line) {
        std::fprintf(stderr, "%s %.*s\n", direction.c_str(), static_cast<int>(bytes.size() - 1),
                     reinterpret_cast<const char*>(bytes.data()));
    } else {
        std::fprintf(stderr, "%s (%zu payload bytes)\n", direction.c_str(), bytes.size());
    }
}

}  // namespace sim
