#pragma once
// Collects what a port's monitor thread reports, reading the bytes as the
// application's callback would; the tests of each host's port share it.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "link/serial_port.h"

struct Recorder {
    SerialPort* port = nullptr;
    std::mutex lock;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> flags;
    uint32_t bytesWaitingAtLastFailure = 0xFFFFFFFF;
    size_t failuresBeforeLineGone = 0;  // failure notifications while the port still said the line was there

    static void Callback(void* user, uint32_t waiting, uint32_t flags) {
        auto* self = static_cast<Recorder*>(user);
        for (uint32_t i = 0; i < waiting; ++i) {
            uint8_t byte = 0;
            uint32_t got = 0;
            if (self->port->ReadByte(&byte, &got) == 1 && got == 1) {
                std::lock_guard<std::mutex> hold(self->lock);
                self->bytes.push_back(byte);
            }
        }
        std::lock_guard<std::mutex> hold(self->lock);
        self->flags.push_back(flags);
        if (flags == COMM_CALL_FAILED) {
            self->bytesWaitingAtLastFailure = self->port->m_bytesWaiting;
            if (!self->port->LineGone()) ++self->failuresBeforeLineGone;
        }
    }
    size_t ByteCount() {
        std::lock_guard<std::mutex> hold(lock);
        return bytes.size();
    }
    size_t FailureCount() {
        std::lock_guard<std::mutex> hold(lock);
        size_t n = 0;
        for (uint32_t f : flags) n += f == COMM_CALL_FAILED ? 1 : 0;
        return n;
    }
};

// `port` on `path` at 19200 bit/s, reporting to `recorder`.
inline void Configure(SerialPort& port, const std::string& path, Recorder& recorder) {
    port.m_devicePath = path;
    port.m_baudRate = 19200;
    port.m_callback = &Recorder::Callback;
    port.m_userData = &recorder;
    recorder.port = &port;
}
