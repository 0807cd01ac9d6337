#pragma once
// Debian's ser2net as a child process, serving one serial device as a raw
// TCP port on 127.0.0.1 (a port free at its start), in the foreground, ended
// with SIGTERM.
#include <cstdint>
#include <string>
#include <sys/types.h>

// How ser2net serves the device: raw bytes, or Telnet with RFC 2217's line
// control (accepter telnet(rfc2217)).
enum class Ser2netAccepter { Raw, Rfc2217 };

class Ser2netProcess {
public:
    // Serves `device` at 19200 8N1 (its modem lines ignored: a pty has none).
    // Port() is 0 when ser2net did not listen in time.
    explicit Ser2netProcess(const std::string& device, Ser2netAccepter accepter = Ser2netAccepter::Raw);
    // The same at `port` of 127.0.0.1 (a port named before the server is
    // there, or a server started again where it was).
    Ser2netProcess(const std::string& device, uint16_t port, Ser2netAccepter accepter = Ser2netAccepter::Raw);
    ~Ser2netProcess();
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    uint16_t Port() const { return m_port; }
    // The port's name for the tool: "tcp://127.0.0.1:PORT" ("rfc2217://..." for RFC 2217).
    std::string Url() const;
    // Ends it at once (SIGKILL), as a server that is killed: its connections
    // close, and nobody listens on its port any more when this returns.
    void Kill();
    // Its process, as its UUCP lock names it.
    pid_t Pid() const { return m_pid; }

private:
    Ser2netAccepter m_accepter = Ser2netAccepter::Raw;
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

// A TCP port of 127.0.0.1 that nobody listens on at the time of the call
// (the system's choice for port 0), 0 when none could be had.
uint16_t FreeLoopbackPort();

// A listening socket on 127.0.0.1 that never accepts: the system completes
// a connection into its queue, takes what is sent and never answers, as a
// server that is there and silent (`full`: its queue is filled at once, so
// that a further connect is left waiting for an answer that does not come).
class SilentListener {
public:
    explicit SilentListener(bool full = false);
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    uint16_t Port() const { return m_port; }  // 0 when it could not listen
    std::string Url() const { return "tcp://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_listener = -1;
    int m_queued = -1;
    uint16_t m_port = 0;
};

// True once a connect from this machine to 127.0.0.1:`port` waits for its
// answer (a socket in SYN-SENT).
bool ConnectWaitsOn(uint16_t port);
// True once a connection to 127.0.0.1:`port` that this machine's listener
// holds (taken or not) has bytes its server side has not read.
bool UnreadBytesOn(uint16_t port);
