#pragma once
// The result of every call of the link below the port's own operations (the
// transports, the port's helpers, PortLink): kPortOk, or the host's error
// code of the failure (errno, GetLastError), as the port's error record
// keeps it. A type of its own, so that it is never taken for a bool: "0 is
// success" read as false would turn every test of it around.
#include <cstdint>

enum class PortError : uint32_t {};

inline constexpr PortError kPortOk{};

// The host's error code as a result, and back.
constexpr PortError HostError(uint32_t code) { return PortError{code}; }
constexpr uint32_t HostCode(PortError error) { return static_cast<uint32_t>(error); }
