#pragma once
// How a tcp:// connection is made and kept on every host: how long a
// connect may take, in which slices its wait looks at the program's clock,
// and the keepalive that notices a peer that has gone without a word.
#include <cstdint>

namespace tcp_tuning {

// A connect not answered within this (on the program's clock) is given up.
constexpr uint32_t kConnectLimitMs = 5000;
// The connect's wait, in slices, so that the limit is measured on the
// program's clock.
constexpr int kConnectSliceMs = 50;
// Keepalive: the first probe after 2 s of silence, then every second; 3
// unanswered probes (or data unacknowledged for 5 s) end the connection.
constexpr int kKeepIdleS = 2;
constexpr int kKeepIntervalS = 1;
constexpr int kKeepProbes = 3;
constexpr unsigned int kUserTimeoutMs = 5000;
// The watch for a server's refusal at open: a look at the connection, then
// a sleep on the program's clock.
constexpr int kRefusalLookMs = 1;
constexpr uint32_t kRefusalSliceMs = 10;

}  // namespace tcp_tuning
