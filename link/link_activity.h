#pragma once
// What the thread that runs a command does while a link operation waits or
// moves a payload: a window keeps handling its events, a progress display
// moves, and a request to end the program is noticed. The link calls it
// about every kActivityIntervalMs, never while it holds the ring lock.
#include <cstdint>

class LinkActivity {
public:
    static constexpr uint32_t kActivityIntervalMs = 50;

    virtual ~LinkActivity() = default;
    // `moved`: bytes that ReadBytes or SendData moved since the last call:
    // for ReadBytes those taken from the ring, for SendData those that have
    // left the driver for the line (handed to it, less what its output
    // queue still holds), never those merely handed.
    // False gives the operation up: ReadLine and ReadBytes return -2,
    // SendData 0, as on a line that failed.
    virtual bool OnLinkActivity(uint32_t moved) = 0;
};
