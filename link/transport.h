#pragma once
// What carries a port's bytes, under SerialPort: opened exclusively with the
// line settings of a device control block, the bytes that have come and the
// line's errors since the last look, the wait for a receive or error event
// (or a wake), raw reads and writes, the driver's output queue. The ring,
// ReadLine and ReadBytes above it are one code for every kind of port.
//
// The transport is chosen from the port's name when the port opens
// (transport_factory.h): the host's serial device, a tty on Linux
// (tty_transport_linux.cpp: termios, poll, an eventfd to wake the waits)
// and a COM device on Windows (com_transport_win32.cpp: overlapped I/O,
// WaitCommEvent, ClearCommError).
//
// Calls return kPortOk, else the host's error code for the port's error record.
#include <cstdint>
#include <functional>
#include <string>

#include "link/dcb.h"
#include "link/lost_receive_event.h"
#include "link/port_error.h"

// What the driver holds: bytes waiting in its receive queue, and the flags
// (RX_PARITY_ERROR ... DEVICE_IO_ERROR of serial_port.h) for the line
// errors since the last look, which the look clears.
struct PortStatus {
    uint32_t waiting = 0;
    uint32_t errorFlags = 0;
};

enum class PortWait { Event, Woken, TimedOut };

class Transport {
public:
    Transport() = default;
    virtual ~Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Opens `device`, held by no one else, flushes both queues and applies
    // the block; on failure everything is released again. Fails (busy)
    // while open.
    virtual PortError Open(const std::string& device, const Dcb& dcb) = 0;
    virtual bool IsOpen() const = 0;
    // Releases the device, once the monitor thread has gone. Fails (bad
    // handle) while not open.
    virtual PortError Close() = 0;

    // Monitor thread: the driver's count and error word. A failure here
    // means the line is gone (the port marks it so): the device is no
    // longer there to answer.
    virtual PortError ReadStatus(PortStatus* status) = 0;
    // Monitor thread: waits until a byte or a line error comes, Wake is
    // called, or `ms` have passed. A wait that merely ended is no failure;
    // a failure means the line is gone (a hang-up, an adapter removed), as
    // for ReadStatus, unless the port is stopping.
    virtual PortError WaitForEvent(uint32_t ms, PortWait* outcome) = 0;
    // Monitor thread: waits at most `ms` for Wake (*woken: one came).
    virtual PortError WaitForWake(uint32_t ms, bool* woken) = 0;
    // Monitor thread, before it ends: gives up a wait still in flight.
    virtual void EndWaits() = 0;
    // Any thread: ends the monitor's current or next wait at once.
    virtual PortError Wake() = 0;

    // Takes at most `length` bytes that have come, never waiting for more
    // (*count 0: none there).
    virtual PortError Read(uint8_t* buffer, uint32_t length, uint32_t* count) = 0;
    // The bytes in the driver's receive queue, looked at without taking the
    // line's errors from the next ReadStatus; a failed look counts as none.
    virtual uint32_t ReceiveCount() = 0;

    // Called about every `intervalMs` while a write waits for the driver,
    // with the bytes the driver holds in a write still in flight (Windows:
    // the overlapped write's; a tty has none in flight: 0). False gives the
    // write up.
    using WhileWaiting = std::function<bool(uint32_t inFlight)>;
    // The most that one write hands the driver. A tty has no limit: it
    // takes what fits in its queue. On Windows an overlapped write holds
    // the bytes until they are sent, and a driver may leave a write in
    // flight out of its queue count (Wine on a tty does): the write is kept
    // to a driver queue's size, so that a count of what has left runs at
    // most that far ahead of the line.
    virtual uint32_t LargestWrite() const = 0;
    // Hands bytes to the driver; *count: how many it took. A transport
    // whose writes wait (Windows) takes at most LargestWrite of them and
    // waits until the driver has them, calling `whileWaiting` (when it is
    // set), whose false gives the write up (*gaveUp). A tty takes all that
    // fits in its queue at once, possibly nothing: then WaitWritable.
    virtual PortError Write(const uint8_t* buffer, uint32_t length, uint32_t* count, const WhileWaiting& whileWaiting,
                            int intervalMs, bool* gaveUp) = 0;
    // Waits until the driver's queue takes more, with `whileWaiting` as above.
    virtual PortError WaitWritable(const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp) = 0;
    // Any thread: bytes handed to the driver that have not yet left it for
    // the line (a tty's output queue; on Windows the driver's count of
    // what its writes still have to send). A pty always says 0.
    virtual PortError OutputQueued(uint32_t* queued) = 0;
    // Waits until the driver has put the last byte on the line (a UART's
    // shift register included where the driver knows it). Only once
    // OutputQueued has said 0: with bytes still held back (hardware
    // handshake) it could wait for ever.
    virtual PortError DrainOutput() = 0;
    // True for a pseudo-terminal: no adapter behind it whose own buffer
    // could still hold bytes once the driver's queue has drained.
    virtual bool IsPseudoTerminal() const = 0;
    // Any thread: drops what the driver's receive queue holds.
    virtual PortError DiscardInput() = 0;

    // Tests: the driver loses its next receive event, as a driver may: the
    // wait it would have ended runs on until a wake or the end of its
    // slice, and the bytes then held raise no event until the driver's
    // count changes. Any thread.
    void LoseNextReceiveEvent() { m_lostEvent.Arm(); }
    bool ReceiveEventLost() const { return m_lostEvent.Happened(); }
    // Tests: the monitor waits with the seam armed (bytes sent now come as
    // the event it loses).
    bool WaitsToLoseReceiveEvent() const { return m_lostEvent.ArmedWaitBegun(); }

protected:
    // For WaitForEvent: a wait that has ended on a receive or error event,
    // reported, unless the test seam loses it.
    PortError EventCame(uint32_t ms, PortWait* outcome);
    // The wait's end after a receive event the test seam has lost: a wake
    // or the end of the `ms` slice, the driver not asked.
    PortError WaitAfterLostEvent(uint32_t ms, PortWait* outcome);

    LostReceiveEvent m_lostEvent;
};
