#pragma once
// One serial port, held exclusively, with a monitor thread that reports
// received bytes and line errors to a single callback.
//
// Every operation returns 1 on success and 0 on failure; a failure is kept in
// the error record (LastError, ErrorText: the host's error code and its
// text) and written to the debug output. Nothing is ever shown to the
// operator from here.
//
// What carries the bytes is a Transport (transport.h), chosen from the
// port's name when it first opens (transport_factory.h), or given to the
// port when it is made: on Windows the COM device with overlapped I/O,
// WaitCommEvent and ClearCommError, on Linux a tty opened non-blocking,
// with poll() for the event wait, FIONREAD and the driver's error counters
// for ClearCommError. Both wake the monitor's waits at once when Close or
// the owner asks (an event object, an eventfd), and the thread end event
// is m_threadEnded with a join. Whatever ends a wait (an event, a wake, the
// end of a slice), the monitor then asks the driver for its count: bytes
// that no event announced are read within a slice.
//
// A line that hangs up (an adapter pulled, a pty whose master closed) makes
// every call of the monitor fail from then on, and it never comes back on
// the same descriptor or handle: the first such failure marks the line
// gone (LineGone), so that whoever waits for bytes can stop waiting.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "link/line_observer.h"
#include "link/transport.h"

using ReceiveCallback = void (*)(void* userData, uint32_t bytesWaiting, uint32_t flags);

// How long the bytes in a driver's output queue may take to leave it: twice
// their time on the line at `baudRate` (at the longest frame, 12 bits a
// byte) and kOutputSlackMs more, for a driver that passes them on in bursts.
inline constexpr uint32_t kOutputSlackMs = 2000;
uint32_t OutputLeaveLimitMs(uint32_t queued, uint32_t baudRate);
// How a wait for the driver's output queue ended.
enum class OutputLeaving {
    Emptied,
    LimitPassed,  // bytes still queued (a line held back by its handshake)
    GivenUp,      // by whoever waited
    LineGone,     // the line had failed: nothing was waited for
};
// Waits until `queued()` says 0, looking after every `sliceMs` of the tick
// clock's Sleep, at most OutputLeaveLimitMs of what it said first (a line
// held back by its handshake never empties). `whileWaiting` (when set) is
// called with the count after each look that found bytes; its false ends
// the wait.
OutputLeaving WaitForOutputToLeave(const std::function<uint32_t()>& queued, uint32_t baudRate, uint32_t sliceMs,
                                   const std::function<bool(uint32_t queued)>& whileWaiting);

// Flags of a notification.
enum : uint32_t {
    RX_PARITY_ERROR = 0x1,
    RX_FRAME_ERROR = 0x2,
    RX_OVERRUN = 0x4,
    RX_QUEUE_OVERFLOW = 0x8,
    TX_QUEUE_FULL = 0x10,
    DEVICE_IO_ERROR = 0x100,
    COMM_CALL_FAILED = 0x80000000u,
};

class SerialPort {
public:
    // Close's pause once the driver has sent all: a USB adapter may still
    // hold bytes in a buffer of its own (a few hundred at most, well under
    // this at 19200 bit/s). Only after something was written.
    static constexpr uint32_t kCloseGuardMs = 100;

    // The transport is chosen from the port's name when it first opens.
    SerialPort();
    // A port over `transport` (not yet open), whatever its name.
    explicit SerialPort(std::unique_ptr<Transport> transport);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    int Open();
    // Closes the port when it is still open and opens it again, with the
    // same name, settings and line observer: a port over the network whose
    // connection is gone gets a new one (the monitor thread started anew).
    // `whileClosed` runs between the two, when no monitor thread runs.
    int Reopen(const std::function<void()>& whileClosed = {});
    // The port's connection can be made again once it is gone: a port over
    // the network (a name of the form SCHEME://..., or a COMn mapped to one).
    // A local device that hangs up stays gone.
    bool CanReconnect() const;
    int ReadByte(uint8_t* buffer, uint32_t* count);
    // ReadByte for up to `wanted` bytes at once: the same bytes in the same
    // order, without a call per byte. Monitor thread, inside the callback.
    int ReadReceived(uint8_t* buffer, uint32_t wanted, uint32_t* count);
    // Hands all `count` bytes to the driver, in as few writes as the host
    // allows (Transport::LargestWrite), waiting without a limit while its
    // queue is full. 1 once the driver has every byte.
    int Write(const uint8_t* buffer, uint32_t count);
    // What a long write tells its caller as it goes: `handed`, the bytes
    // of this write the driver holds or has sent, after each part the
    // driver took (`waited` false) and after each slice of about
    // `intervalMs` it waited on the driver (`waited` true). False gives the
    // write up (result 0).
    using WriteWatch = std::function<bool(uint32_t handed, bool waited)>;
    int Write(const uint8_t* buffer, uint32_t count, const WriteWatch& watch, int intervalMs);
    // Bytes handed to the driver that have not yet left it for the line;
    // 0 where the driver cannot tell (a pty) or the look failed. Any thread.
    uint32_t OutputQueued();
    // Waits until the driver's output queue is empty (WaitForOutputToLeave
    // at the port's rate); at once when the line is gone, or is found gone
    // during the wait.
    OutputLeaving WaitOutputSent(uint32_t sliceMs, const std::function<bool(uint32_t queued)>& whileWaiting);
    // Lets the bytes still on their way out leave (the driver's queue, then
    // the line, then a moment for an adapter's own buffer), then ends the
    // monitor and releases the device.
    int Close();

    // The owner had no room for the bytes of a notification and left them in
    // the driver: the monitor waits for this call before it reports again.
    void WakeMonitor();
    // Discards everything received and not yet handed out (the driver's
    // input queue included). Any thread.
    void DiscardInput();

    uint32_t LastError() const;
    std::string ErrorText() const;
    // True once a call of the monitor thread (the driver's status, the event
    // wait) has failed while the port was not being closed: the line is gone
    // and nothing more will come. It stays so after Close, until the next
    // successful Open. Any thread.
    bool LineGone() const;
    // The host's error code and text of the failure that marked the line
    // gone (0 and empty while it is not); later failures, which overwrite
    // LastError and ErrorText, leave them as they are. Any thread.
    uint32_t LineGoneError() const;
    std::string LineGoneText() const;
    // The device that Open uses: m_devicePath when set, else COM<m_portNumber>;
    // a usb: name is the device it stands for (link/usb_ports.h).
    std::string DeviceName() const;
    bool MonitorRunning() const { return m_thread.joinable(); }
    // The most one write hands the transport (Transport::LargestWrite);
    // 0 before the port has opened.
    uint32_t LargestWrite() const { return m_transport ? m_transport->LargestWrite() : 0; }
    // Tests, once the port is open: the driver loses its next receive event
    // (Transport::LoseNextReceiveEvent), the monitor waits for it, and it
    // has been lost.
    void LoseNextReceiveEvent() { m_transport->LoseNextReceiveEvent(); }
    bool WaitsToLoseReceiveEvent() const { return m_transport->WaitsToLoseReceiveEvent(); }
    bool ReceiveEventLost() const { return m_transport->ReceiveEventLost(); }

    // Filled by the owner between construction and Open.
    int m_portNumber = 1;
    std::string m_devicePath;  // a device path instead of COMn (console front end, tests)
    uint32_t m_baudRate = 1200;
    uint8_t m_stopBits = 0;
    uint8_t m_parity = 0;
    int m_flowControl = 0;
    ReceiveCallback m_callback = nullptr;
    void* m_userData = nullptr;

    // State of the monitor thread; read by ReadByte on the same thread.
    uint32_t m_bytesWaiting = 0;
    uint32_t m_lastFlags = 0;

private:
    enum class Refill { Filled, Empty, Failed };
    struct LineStatus {
        uint32_t waiting = 0;
        uint32_t errorFlags = 0;
    };

    // The longest wait before m_stop is tested and the driver's count is asked again.
    static constexpr uint32_t kSliceMs = 1000;
    static constexpr uint32_t kFailurePaceMs = 100;    // pause after a failed call in the monitor
    static constexpr uint32_t kThreadEndWaitMs = 3000;
    static constexpr uint32_t kReadAheadSize = 16384;
    static constexpr uint32_t kOutputLookMs = 10;  // between two looks at the output queue while closing

    // The transport the port's name asks for, kept from the first Open on;
    // a name no transport serves is refused (told to the debug output).
    // Open and Reopen: the transport opened, the monitor started.
    int OpenDevice();
    PortError ChooseTransportOnce(const std::string& device);
    PortError OpenTransport(const std::string& device);
    PortError StartMonitor();
    void LetOutputLeave();
    void StopMonitor();
    bool WaitForThreadEnd(uint32_t ms);

    void MonitorLoop();
    // A failure is recorded, and marks the line gone unless the port is stopping.
    PortError ReadLineStatus(LineStatus* status);
    // One wait of at most a slice for a receive or error event or a wake.
    PortError WaitOneSlice();
    void Report(const LineStatus& status);
    void ReportCallFailed();
    void WaitForWake(uint32_t ms);
    void Notify(uint32_t bytes, uint32_t flags);
    void ApplyDiscard();
    uint32_t ReadAheadLeft() const { return m_readAheadLen - m_readAheadPos; }
    Refill RefillReadAhead();

    void RecordFailure(PortError error);
    // A failed call of the monitor thread: recorded, and unless the port is
    // being stopped the line is marked gone.
    void RecordMonitorFailure(PortError error);
    void MarkLineGone(PortError error);
    void ForgetLineGone();

    std::unique_ptr<Transport> m_transport;  // the host's handles: the port (m_hPort), its events
    LineObserver* m_observer = nullptr;  // taken at Open
    // With an observer, a write and its report are one step, and so are a
    // read and its report: a reply that comes back at once is never
    // reported before the line that asked for it.
    std::mutex m_observeLock;
    std::atomic<uint32_t> m_stop{0};
    std::atomic<bool> m_wroteSinceOpen{false};  // something of ours may still be on its way out
    std::thread m_thread;
    std::mutex m_endLock;
    std::condition_variable m_endSignal;
    bool m_threadEnded = false;

    // Bytes already taken from the driver but not yet handed out by ReadByte
    // or ReadReceived: one system call serves a notification and more, while
    // ReadByte still delivers one byte per call. Only the monitor thread touches them;
    // DiscardInput (any thread) flushes the driver under m_refillLock and
    // leaves a mark in m_discards that the monitor applies before it hands
    // out or counts another byte.
    std::mutex m_refillLock;
    std::atomic<uint32_t> m_discards{0};
    uint32_t m_discardsSeen = 0;
    uint32_t m_handedOut = 0;  // bytes ReadByte delivered during the current notification
    uint8_t m_readAhead[kReadAheadSize] = {};
    uint32_t m_readAheadPos = 0;
    uint32_t m_readAheadLen = 0;

    mutable std::mutex m_errorLock;  // the error record is written by both threads
    uint32_t m_lastError = 0;
    std::string m_errorText;
    // Under m_errorLock: the failure that marked the line gone.
    bool m_lineGone = false;
    uint32_t m_lineGoneError = 0;
    std::string m_lineGoneText;
};
