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
    // The same at `port` of 127.0.0.1 (a port named before the server is there).
    Ser2netProcess(const std::string& device, uint16_t port, Ser2netAccepter accepter = Ser2netAccepter::Raw);
    ~Ser2netProcess();
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    uint16_t Port() const { return m_port; }
    // The port's name for the tool: "tcp://127.0.0.1:PORT" ("rfc2217://..." for RFC 2217).
    std::string Url() const;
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
