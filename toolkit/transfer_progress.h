#pragma once
// How far a block transfer is: one model for both front ends. The flash page
// feeds a ProgressMeter; the window shows the meter's reading in its title,
// the console front end draws it as a line on standard error.
#include <cstdint>
#include <optional>
#include <string>

namespace toolkit {

struct TransferProgress {
    uint64_t total = 0;       // payload bytes of the whole transfer
    uint64_t done = 0;        // of them moved so far
    uint32_t piece = 0;       // the piece on the way, from 1; 0 before the first
    uint32_t pieces = 0;
    uint32_t elapsedMs = 0;   // since the transfer began
    bool sending = true;      // to the unit (Set) or from it (Req)

    int Percent() const;
    // Bytes a second over the whole transfer so far; 0 until 200 ms have
    // passed and something moved.
    double BytesPerSecond() const;
    // Seconds until the end at the rate so far; nothing while there is no rate.
    std::optional<uint64_t> SecondsLeft() const;
};

// "37% - 1.5 of 4.0 MiB - 1.9 KiB/s - 21:05 left" (the rate and the time left
// once there are any).
std::string DescribeProgress(const TransferProgress& progress);
// "1.5 of 4.0 MiB": the unit of the total for both numbers.
std::string DoneOfTotal(uint64_t done, uint64_t total);
// "21:05" or "1:02:03".
std::string DescribeDuration(uint64_t seconds);

// Feeds a TransferProgress from the tick count and says when a front end
// should be shown it again: a few times a second, and at every new piece.
class ProgressMeter {
public:
    static constexpr uint32_t kShowIntervalMs = 250;

    void Begin(uint64_t total, uint32_t pieces, bool sending, uint32_t now);
    void StartPiece(uint32_t piece, uint32_t now);
    void Add(uint64_t bytes, uint32_t now);
    // True (once) when the reading has changed enough to be shown again.
    bool TakeShowDue(uint32_t now);
    const TransferProgress& Reading() const { return m_progress; }

private:
    TransferProgress m_progress;
    uint32_t m_start = 0;
    uint32_t m_lastShown = 0;
    bool m_showPending = false;
};

}  // namespace toolkit
