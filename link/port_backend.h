#pragma once
// The host's side of a serial port, under SerialPort: the device opened
// exclusively with the line settings of a device control block, the
// driver's receive count and error word, the wait for a receive or error
// event, and raw reads and writes. One implementation per host, chosen at
// build time: port_backend_linux.cpp (a tty: termios, poll, an eventfd to
// wake the waits) and port_backend_win32.cpp (the Win32 communications
// interface: a COM device opened for overlapped I/O, WaitCommEvent,
// ClearCommError, one OVERLAPPED record and event each for the event wait,
// the read and the write).
//
// Calls return 0 on success, else the host's error code (errno or
// GetLastError) for the error record of the port.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/dcb.h"
#include "link/lost_receive_event.h"

using PortError = uint32_t;
inline constexpr PortError kPortOk = 0;

// What the driver holds: bytes waiting in its receive queue, and the flags
// (RX_PARITY_ERROR ... DEVICE_IO_ERROR of serial_port.h) for the line
// errors since the last look, which the look clears.
struct PortStatus {
    uint32_t waiting = 0;
    uint32_t errorFlags = 0;
};

enum class PortWait { Event, Woken, TimedOut };

class PortBackend {
public:
    PortBackend();
    ~PortBackend();
    PortBackend(const PortBackend&) = delete;
    PortBackend& operator=(const PortBackend&) = delete;

    // Opens `device`, held by no one else, flushes both queues and applies
    // the block; on failure everything is released again. Fails (busy)
    // while open.
    PortError Open(const std::string& device, const Dcb& dcb);
    bool IsOpen() const;
    // Releases the device, once the monitor thread has gone. Fails (bad
    // handle) while not open.
    PortError Close();

    // Monitor thread: the driver's count and error word. A failure here
    // means the line is gone (the port marks it so): the device is no
    // longer there to answer.
    PortError ReadStatus(PortStatus* status);
    // Monitor thread: waits until a byte or a line error comes, Wake is
    // called, or `ms` have passed. A wait that merely ended is no failure;
    // a failure means the line is gone (a hang-up, an adapter removed), as
    // for ReadStatus, unless the port is stopping.
    PortError WaitForEvent(uint32_t ms, PortWait* outcome);
    // Monitor thread: waits at most `ms` for Wake.
    PortError WaitForWake(uint32_t ms);
    // Tests: the driver loses its next receive event, as a driver may: the
    // wait it would have ended runs on until a wake or the end of its
    // slice, and the bytes then held raise no event until the driver's
    // count changes. Any thread.
    void LoseNextReceiveEvent() { m_lostEvent.Arm(); }
    bool ReceiveEventLost() const { return m_lostEvent.Happened(); }
    // Tests: the monitor waits with the seam armed (bytes sent now come as
    // the event it loses).
    bool WaitsToLoseReceiveEvent() const { return m_lostEvent.ArmedWaitBegun(); }
    // Monitor thread, before it ends: gives up a wait still in flight.
    void EndWaits();
    // Any thread: ends the monitor's current or next wait at once.
    PortError Wake();

    // Takes at most `length` bytes that have come, never waiting for more
    // (*count 0: none there).
    PortError Read(uint8_t* buffer, uint32_t length, uint32_t* count);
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
    static const uint32_t kLargestWrite;

    // Hands bytes to the driver; *count: how many it took. On Windows the
    // overlapped write takes at most kLargestWrite of them and waits until
    // the driver has them, calling `whileWaiting` (when it is set), whose
    // false gives the write up (*gaveUp). A tty takes all that fits in its
    // queue at once, possibly nothing: then WaitWritable.
    PortError Write(const uint8_t* buffer, uint32_t length, uint32_t* count, const WhileWaiting& whileWaiting,
                    int intervalMs, bool* gaveUp);
    // Waits until the driver's queue takes more, with `whileWaiting` as above.
    PortError WaitWritable(const WhileWaiting& whileWaiting, int intervalMs, bool* gaveUp);
    // Any thread: bytes handed to the driver that have not yet left it for
    // the line (a tty's output queue; on Windows the driver's count of
    // what its writes still have to send). A pty always says 0.
    PortError OutputQueued(uint32_t* queued);
    // Waits until the driver has put the last byte on the line (a UART's
    // shift register included where the driver knows it). Only once
    // OutputQueued has said 0: with bytes still held back (hardware
    // handshake) it could wait for ever.
    PortError DrainOutput();
    // True for a pseudo-terminal: no adapter behind it whose own buffer
    // could still hold bytes once the driver's queue has drained.
    bool IsPseudoTerminal() const;
    // Any thread: drops what the driver's receive queue holds.
    PortError DiscardInput();

private:
    // The wait's end after a receive event the test seam has lost: a wake
    // or the end of the `ms` slice, the driver not asked.
    PortError WaitAfterLostEvent(uint32_t ms, PortWait* outcome);
    // The bytes in the driver's receive queue, for the test seam; a failed
    // look counts as none.
    uint32_t ReceiveCount();
    // A wait that has ended on a receive or error event: reported, unless
    // the test seam loses it.
    PortError EventCame(uint32_t ms, PortWait* outcome);

    struct Handles;  // the host's handles, in the host's file
    std::unique_ptr<Handles> m_handles;
    LostReceiveEvent m_lostEvent;
};
