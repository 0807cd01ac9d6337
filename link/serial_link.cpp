#include "link/serial_link.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "link/serial_port.h"
#include "platform/tick.h"

namespace {
constexpr uint8_t kCR = 13;
constexpr uint8_t kFirstPrintable = 0x20;
}  // namespace

void SerialLink::OnSerialReceive(void* userData, uint32_t bytesWaiting, uint32_t flags) {
    auto* link = static_cast<SerialLink*>(userData);
    // A failed call of the port may mean that nothing more will come: a
    // waiting reader must not sleep through it until its limit.
    if ((flags & COMM_CALL_FAILED) != 0) {
        link->OnCallFailed();
        return;
    }
    // A line error notification carries no bytes and changes nothing here.
    if (bytesWaiting == 0 || link->m_port == nullptr) return;
    // Only this thread fills the ring, so the room it has now can only grow
    // while the bytes are moved; what does not fit stays with the port.
    const uint32_t count = std::min(bytesWaiting, link->Room());
    uint8_t* bytes = link->m_arriving.get();
    uint32_t taken = 0;
    // A failed read has recorded its error in the port; the bytes read
    // before it are kept.
    link->m_port->ReadReceived(bytes, count, &taken);
    // One lock for the bytes of one notification, never held across I/O.
    link->StoreReceivedBytes(bytes, taken);
    if (count < bytesWaiting) link->HoldBack();
}

void SerialLink::OnCallFailed() {
    NoteLineFailure();
    // Decided under the ring lock, as StoreReceivedBytes does: a reader that
    // found the line still there is either waiting by now or has not yet
    // looked.
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_ringLock);
        wake = m_readerWaiting;
        m_readerWaiting = false;
    }
    if (wake) m_ringFilled.notify_one();
}

bool SerialLink::LineIsGone() const { return m_port != nullptr && m_port->LineGone(); }

void SerialLink::NoteLineFailure() {
    SerialPort* port = m_port;
    if (port == nullptr || !port->LineGone()) return;
    std::lock_guard<std::mutex> lock(m_failureLock);
    if (!m_lineFailure.empty()) return;
    m_lineFailure = port->DeviceName() + ": " + port->LineGoneText();
}

void SerialLink::AttachPort(SerialPort* port) {
    m_port = port;
    std::lock_guard<std::mutex> lock(m_failureLock);
    m_lineFailure.clear();
}

std::string SerialLink::TakeLineFailure() {
    std::lock_guard<std::mutex> lock(m_failureLock);
    return std::exchange(m_lineFailure, std::string());
}

void SerialLink::KeepLineFailure(const std::string& failure) {
    std::lock_guard<std::mutex> lock(m_failureLock);
    if (m_lineFailure.empty()) m_lineFailure = failure;
}

std::string SerialLink::LineFailure() const {
    std::lock_guard<std::mutex> lock(m_failureLock);
    return m_lineFailure;
}

uint32_t SerialLink::Room() {
    std::lock_guard<std::mutex> lock(m_ringLock);
    return kRingSize - 1 - Unread();
}

void SerialLink::HoldBack() {
    // The port waits until the readers have made room for a good part of
    // the ring, rather than coming back for every few bytes they take.
    bool roomAlready = false;
    {
        std::lock_guard<std::mutex> lock(m_ringLock);
        roomAlready = Unread() <= kResumeLevel;
        m_writerHeldBack = !roomAlready;
    }
    if (roomAlready) m_port->WakeMonitor();
}

bool SerialLink::StoreReceivedByte(uint8_t byte) { return StoreReceivedBytes(&byte, 1) == 1; }

uint32_t SerialLink::StoreReceivedBytes(const uint8_t* bytes, uint32_t count) {
    uint32_t stored = 0;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_ringLock);
        // In at most two runs (up to the end of the storage, then from its
        // start), so that the lock is held for a copy, not a loop.
        const uint32_t fit = std::min(count, kRingSize - 1 - Unread());
        while (stored < fit) {
            const uint32_t run = std::min(fit - stored, kRingSize - m_writeIndex);
            std::memcpy(m_ring.get() + m_writeIndex, bytes + stored, run);
            m_writeIndex = (m_writeIndex + run) % kRingSize;
            stored += run;
        }
        wake = stored != 0 && m_readerWaiting;
        if (wake) m_readerWaiting = false;  // one signal per wait is enough
    }
    if (wake) m_ringFilled.notify_one();
    return stored;
}

void SerialLink::ClearReceiveRing() {
    {
        std::lock_guard<std::mutex> lock(m_ringLock);
        std::fill(m_ring.get(), m_ring.get() + kRingSize, uint8_t{0});
        m_readIndex = 0;
        m_writeIndex = 0;
        m_writerHeldBack = false;
    }
    // What the port still holds arrived before this command too.
    if (m_port != nullptr) {
        m_port->DiscardInput();
        m_port->WakeMonitor();
    }
}

int SerialLink::SendData(const uint8_t* data, uint32_t count) {
    if (count == 0 || m_port == nullptr) return 0;
    m_lastActivity = platform::GetTickCount();
    m_waitedSinceActivity = 0;
    m_sentReported = 0;
    // One write for the whole payload, not a system call per few hundred
    // bytes: the bytes on the line are the same. While it goes on the
    // activity does too: the port calls this after each part the driver
    // took and after each short slice it waited on a full queue. The
    // activity is due by the tick count or by the slices themselves,
    // whichever says so first: a coarse count shows a little less than the
    // time the slices took, and the queue may take more in the middle of a
    // slice.
    SerialPort::WriteWatch watch;
    if (m_activity != nullptr) {
        watch = [this, count](uint32_t handed, bool waited) {
            // Once the driver has every byte the payload is complete, whatever the activity answers.
            return ReportSent(handed, waited && SliceDue()) || handed == count;
        };
    }
    if (m_port->Write(data, count, watch, kWriteSliceMs) != 1) return 0;
    ReportSendEnd(count);
    return 1;
}

bool SerialLink::SliceDue() {
    m_waitedSinceActivity += kWriteSliceMs;
    return m_waitedSinceActivity >= LinkActivity::kActivityIntervalMs;
}

bool SerialLink::ReportSent(uint32_t handed, bool due) {
    if (m_activity == nullptr) return true;
    if (!due && MsUntilActivityDue(platform::GetTickCount()) > 0) return true;
    // What the driver still holds has not reached the line: a reading of
    // the bytes handed alone would run a driver's queue ahead of it.
    const uint32_t queued = m_port->OutputQueued();
    const uint32_t left = handed - std::min(queued, handed);
    const uint32_t moved = left > m_sentReported ? left - m_sentReported : 0;
    m_sentReported += moved;
    return ReportActivity(moved, true);
}

void SerialLink::ReportSendEnd(uint32_t count) {
    if (m_activity == nullptr) return;
    // The end of the payload is still in the driver's queue on a real
    // port (a pty says none): the reading follows it onto the line. The
    // unit answers only once it has all of it, so this costs the reply no time.
    m_port->WaitOutputSent(kWriteSliceMs, [&](uint32_t) { return ReportSent(count, SliceDue()); });
    // The payload is complete whatever the activity answers; a queue that
    // did not empty within its limit is counted as sent, as it was handed.
    ReportActivity(count - m_sentReported, true);
    m_sentReported = count;
}

LinkActivity* SerialLink::SetActivity(LinkActivity* activity) {
    LinkActivity* previous = m_activity;
    m_activity = activity;
    m_unreported = 0;
    return previous;
}

bool SerialLink::ReportActivity(uint32_t moved, bool due) {
    if (m_activity == nullptr) return true;
    const uint32_t now = platform::GetTickCount();
    m_unreported += moved;
    if (!due && MsUntilActivityDue(now) > 0) return true;
    m_lastActivity = now;
    m_waitedSinceActivity = 0;
    const uint32_t reported = m_unreported;
    m_unreported = 0;
    return m_activity->OnLinkActivity(reported);
}

uint32_t SerialLink::MsUntilActivityDue(uint32_t now) const {
    const uint32_t since = platform::TicksSince(m_lastActivity, now);
    return since < LinkActivity::kActivityIntervalMs ? LinkActivity::kActivityIntervalMs - since : 0;
}

uint32_t SerialLink::PollWait(uint32_t remaining) const {
    if (m_activity == nullptr) return remaining;
    // Until the activity is due by the tick count, not a fixed interval: a
    // coarse count that shows a little less than the wait took then costs
    // a short extra wait instead of a whole interval.
    return std::min(remaining, MsUntilActivityDue(platform::GetTickCount()));
}

uint32_t SerialLink::RemainingWait(uint32_t elapsed, uint32_t timeLimit) {
    // Time until the elapsed time is greater than the limit.
    const uint64_t remaining = static_cast<uint64_t>(timeLimit) - elapsed + 1;
    return remaining > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(remaining);
}

uint32_t SerialLink::TakeUnread(std::unique_lock<std::mutex>& lock, uint8_t* bytes, uint32_t count) {
    // In at most two runs, as the writer stores them.
    const uint32_t wanted = std::min(count, Unread());
    uint32_t taken = 0;
    while (taken < wanted) {
        const uint32_t run = std::min(wanted - taken, kRingSize - m_readIndex);
        std::memcpy(bytes + taken, m_ring.get() + m_readIndex, run);
        m_readIndex = (m_readIndex + run) % kRingSize;
        taken += run;
    }
    const bool resume = taken != 0 && m_writerHeldBack && Unread() <= kResumeLevel;
    if (resume) m_writerHeldBack = false;
    lock.unlock();
    if (resume && m_port != nullptr) m_port->WakeMonitor();
    return taken;
}

SerialLink::Poll SerialLink::PollByte(uint8_t* byte, uint32_t waitMs) {
    uint32_t taken = 0;
    return PollBytes(byte, 1, waitMs, &taken);
}

SerialLink::Poll SerialLink::PollBytes(uint8_t* bytes, uint32_t count, uint32_t waitMs, uint32_t* taken) {
    *taken = 0;
    std::unique_lock<std::mutex> lock(m_ringLock);
    if (m_readIndex != m_writeIndex) {
        *taken = TakeUnread(lock, bytes, count);
        return Poll::Took;
    }
    // What came before the line went has been read; nothing more will come.
    if (LineIsGone()) return Poll::LineGone;
    m_readerWaiting = true;
    platform::Clock().WaitFor(m_ringFilled, lock, waitMs);
    m_readerWaiting = false;
    return Poll::Empty;
}

int SerialLink::EndOnLostLine() {
    NoteLineFailure();  // the reader may see the line gone before the port's notification has come
    return -2;
}

int SerialLink::ReadLine(uint8_t* buffer, uint32_t timeLimit) {
    const uint32_t start = platform::GetTickCount();
    m_lastActivity = start;
    uint32_t count = 0;
    for (;;) {
        const uint32_t now = platform::GetTickCount();
        const uint32_t elapsed = platform::TicksSince(start, now);
        if (elapsed > timeLimit) return -2;
        uint8_t byte = 0;
        const Poll poll = PollByte(&byte, PollWait(RemainingWait(elapsed, timeLimit)));
        if (poll == Poll::LineGone) return EndOnLostLine();
        if (poll == Poll::Took) {
            if (byte == kCR) return 0;
            if (byte >= kFirstPrintable) buffer[count++] = byte;  // other control bytes are dropped
        }
        if (count == kLineLimit) return 0;  // the rest of the line stays in the ring
        if (!ReportActivity(0)) return -2;
    }
}

int SerialLink::ReadBytes(uint8_t* buffer, uint32_t count, uint32_t timeLimit) {
    if (count == 0) return 0;
    const uint32_t start = platform::GetTickCount();
    m_lastActivity = start;
    uint32_t taken = 0;
    for (;;) {
        const uint32_t now = platform::GetTickCount();
        const uint32_t elapsed = platform::TicksSince(start, now);
        if (elapsed > timeLimit) return -2;
        // A payload is taken a ring's worth at a time rather than byte by
        // byte: the time limit is still tested before every poll.
        uint32_t took = 0;
        if (PollBytes(buffer + taken, count - taken, PollWait(RemainingWait(elapsed, timeLimit)), &took) ==
            Poll::LineGone) {
            return EndOnLostLine();
        }
        taken += took;
        if (taken == count) {
            ReportActivity(took, true);  // the bytes are complete whatever it answers
            return 0;
        }
        if (!ReportActivity(took)) return -2;
    }
}

uint32_t SerialLink::UnreadBytes() {
    std::lock_guard<std::mutex> lock(m_ringLock);
    return Unread();
}
