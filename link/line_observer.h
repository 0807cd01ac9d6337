#pragma once
// Someone who wants to see every byte on the line (a trace for a unit that
// misbehaves). A port takes the observer installed when it opens and tells
// it each run of bytes as the driver takes or gives it: sent bytes on the
// sending thread, received ones on the monitor thread, so an observer
// serialises its own work.
#include <cstddef>
#include <cstdint>

enum class LineDirection { Sent, Received };

class LineObserver {
public:
    virtual ~LineObserver() = default;
    virtual void OnLineBytes(LineDirection direction, const uint8_t* bytes, size_t count) = 0;
    // The port is closing: nothing more will come.
    virtual void OnLineClosed() {}
};

// The observer that ports opened from now on report to (nullptr: none);
// returns the one it replaces.
LineObserver* SetLineObserver(LineObserver* observer);
LineObserver* CurrentLineObserver();
