#pragma once
// A call that may block for longer than the caller may wait (a name lookup
// that a slow resolver holds for tens of seconds): run on a thread of its
// own, waited for within a limit on the program's clock, and given up at
// once when the program is asked to end (Ctrl+C).
#include <cstdint>
#include <functional>

enum class BoundedEnd { Done, TimedOut, Stopped };

// Runs `work` and waits until it is done, until `limitMs` have passed since
// `start` (on the program's clock), or until the program is asked to end.
// Work that is not waited for runs on to its end: it may hold only what it
// shares with the caller (a shared_ptr, freed with its last holder), never
// the caller's locals.
BoundedEnd RunBounded(std::function<void()> work, uint32_t start, uint32_t limitMs);
