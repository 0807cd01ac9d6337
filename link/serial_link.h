#pragma once
// The receive ring and the four link operations on which every command rests.
//
// The monitor thread of the SerialPort moves each received byte into the
// ring through OnSerialReceive; when the ring is full it leaves the rest in
// the port's driver, whose queue holds them back until the readers have made
// room, so a fast line loses nothing; the command pages, on the UI thread, empty it
// with ReadLine and ReadBytes after ClearReceiveRing, and write with SendData.
// The ring holds 64 KiB, so that a payload read back at the speed of a pty
// passes from the monitor to the reader in a few large runs rather than in
// thousands of ring-sized ones.
// The application object is this class (it derives from it), so the pages
// reach these operations through their pointer to the application.
//
// A line that is gone (the port says so after a failed call of its monitor:
// an adapter pulled, the far end of a pty closed) ends a pending read at
// once with the time-out result instead of at its limit; what the line
// delivered before is still read first. Which line failed and why is kept
// for the owner (LineFailure), also once the port has been closed.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "link/link_activity.h"

class SerialPort;

class SerialLink {
public:
    static constexpr uint32_t kRingSize = 65536;

    SerialLink() = default;
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // The receive callback of the port: user data is the SerialLink.
    static void OnSerialReceive(void* userData, uint32_t bytesWaiting, uint32_t flags);
    void ClearReceiveRing();
    // Hands all `count` bytes to the port in one write (the port cuts it
    // only as its transport needs: Transport::LargestWrite). 1 when every
    // byte was written, 0 when the write failed or was given up, or count
    // is 0. With an activity, the bytes it is told of are those that have
    // left the driver for the line, and SendData returns once the driver's
    // queue has emptied (or its limit has passed), so that the activity
    // has heard of every byte.
    int SendData(const uint8_t* data, uint32_t count);
    // 0 with one reply line (without its CR, at most 100 characters, no
    // terminating zero written), -2 on time-out, or as soon as the ring is
    // empty and the line is gone.
    int ReadLine(uint8_t* buffer, uint32_t timeLimit);
    // 0 with exactly count raw bytes, -2 on time-out, or as soon as the ring
    // is empty and the line is gone.
    int ReadBytes(uint8_t* buffer, uint32_t count, uint32_t timeLimit);

    // The link works on `port` from now on (it must outlive its use here);
    // a new port starts with no line failure.
    void AttachPort(SerialPort* port);
    // Empty while the line is fine; once the port has found it gone,
    // "<device>: <the system's text of the failure>". Kept after the port is
    // closed and released, until another port is attached. Any thread.
    std::string LineFailure() const;
    // The failure taken (none kept), and one put back unless another has
    // been noted since. Any thread.
    std::string TakeLineFailure();
    void KeepLineFailure(const std::string& failure);

    // The writer side of OnSerialReceive: stores one received byte; false
    // (nothing stored) when kRingSize - 1 bytes are unread. Monitor thread.
    bool StoreReceivedByte(uint8_t byte);
    // The same for `count` bytes in order; returns how many fitted.
    uint32_t StoreReceivedBytes(const uint8_t* bytes, uint32_t count);
    // Unread bytes (for tests and diagnostics).
    uint32_t UnreadBytes();

    // What the reading and sending thread does while it waits (nullptr:
    // nothing, it just waits); returns the one it replaces.
    LinkActivity* SetActivity(LinkActivity* activity);
    LinkActivity* Activity() const { return m_activity; }

    SerialPort* m_port = nullptr;

protected:
    ~SerialLink() = default;

private:
    static constexpr uint32_t kLineLimit = 100;
    // A writer held back by a full ring goes on once the readers have
    // brought the ring down to this many unread bytes.
    static constexpr uint32_t kResumeLevel = kRingSize / 2;
    // The slices in which SendData waits for a full driver queue, and then
    // for the queue to empty.
    static constexpr uint32_t kWriteSliceMs = 10;
    enum class Poll { Took, Empty, LineGone };

    // One poll: takes at most one byte. When the ring is empty it waits for
    // the writer, at most `waitMs`, and takes nothing, so that the caller
    // tests its time limit before the next poll; when the ring is empty and
    // the line is gone it does not wait (LineGone).
    Poll PollByte(uint8_t* byte, uint32_t waitMs);
    // The same for raw payloads: takes every unread byte, up to `count`, in
    // one step (*taken: how many; 0 when it waited or the line is gone).
    Poll PollBytes(uint8_t* bytes, uint32_t count, uint32_t waitMs, uint32_t* taken);
    // Under the ring lock: the attached port has found its line gone.
    bool LineIsGone() const;
    // A failed call of the port's monitor: a waiting reader looks again,
    // and a line that is gone is noted for LineFailure. Monitor thread.
    void OnCallFailed();
    // Keeps the port's account of a lost line, the first one only.
    void NoteLineFailure();
    // A read's end on a line that is gone: the time-out result, at once.
    int EndOnLostLine();
    // Takes up to `count` unread bytes under the ring lock; wakes a held-back
    // writer once there is room again.
    uint32_t TakeUnread(std::unique_lock<std::mutex>& lock, uint8_t* bytes, uint32_t count);
    static uint32_t RemainingWait(uint32_t elapsed, uint32_t timeLimit);
    uint32_t Room();
    void HoldBack();
    uint32_t Unread() const { return (m_writeIndex + kRingSize - m_readIndex) % kRingSize; }
    // Milliseconds from `now` until the activity is due; 0 when it is.
    uint32_t MsUntilActivityDue(uint32_t now) const;
    // The wait of one poll: the whole remaining time, or until the activity is due.
    uint32_t PollWait(uint32_t remaining) const;
    // Calls the activity when an interval has passed since the last call,
    // or at once when `due` (the end of the operation, an interval of the
    // driver's wait); false when it gave up.
    bool ReportActivity(uint32_t moved, bool due = false);
    // A slice of the driver's wait has passed: due once an interval's worth have.
    bool SliceDue();
    // SendData's report: of the `handed` bytes, those no longer in the
    // driver's queue have moved; asks the driver only when the activity is due.
    bool ReportSent(uint32_t handed, bool due);
    // After the last byte was handed: follows the rest out of the driver's
    // queue, then tells the activity of all `count` bytes.
    void ReportSendEnd(uint32_t count);

    std::mutex m_ringLock;
    std::condition_variable m_ringFilled;
    // On the heap: the application object that holds the ring may live on a small stack.
    std::unique_ptr<uint8_t[]> m_ring = std::make_unique<uint8_t[]>(kRingSize);
    // Monitor thread: the bytes of one notification on their way into the ring.
    std::unique_ptr<uint8_t[]> m_arriving = std::make_unique<uint8_t[]>(kRingSize);
    uint32_t m_readIndex = 0;
    uint32_t m_writeIndex = 0;
    bool m_writerHeldBack = false;
    bool m_readerWaiting = false;  // a reader waits for the writer's signal

    mutable std::mutex m_failureLock;
    std::string m_lineFailure;  // under m_failureLock

    // Reader's side only.
    LinkActivity* m_activity = nullptr;
    uint32_t m_lastActivity = 0;  // tick of the last call
    uint32_t m_unreported = 0;    // bytes moved since the last call
    uint32_t m_waitedSinceActivity = 0;  // ms of slices SendData waited since the last call
    uint32_t m_sentReported = 0;         // bytes of the current SendData the activity has been told of
};
