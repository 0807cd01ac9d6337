/*
 * Measures a running transfer and words its state for display. ProgressMeter keeps the counters,
 * using tick values its caller passes in; percentage, rate and time left are computed from those
 * counters on request, and DescribeProgress joins them into one line. Begin has to come first,
 * since it sets the start tick that elapsed times are measured from.
 */
#include "toolkit/transfer_progress.h"

#include <algorithm>
#include <cstdio>

namespace toolkit {

int TransferProgress::Percent() const {
    if (total == 0) return 0;
    // Clamped, so more bytes than announced still read 100; the division rounds down, 3 of 8
    // giving 300 / 8 = 37.
    return static_cast<int>(std::min<uint64_t>(done, total) * 100 / total);
}

double TransferProgress::BytesPerSecond() const {
    // The time floor keeps an early burst from giving a wild rate and also rules out a division by
    // zero.
    if (elapsedMs < 200 || done == 0) return 0.0;
    return static_cast<double>(done) * 1000.0 / elapsedMs;
}

std::optional<uint64_t> TransferProgress::SecondsLeft() const {
    const double rate = BytesPerSecond();
    if (rate <= 0.0) return std::nullopt;
    const uint64_t left = total > done ? total - done : 0;
    // Adding 0.5 rounds to the nearest second: 1100 bytes at 300 a second is 3.67, which becomes
    // 4.
    return static_cast<uint64_t>(static_cast<double>(left) / rate + 0.5);
}

std::string DescribeDuration(uint64_t seconds) {
    char text[32];
    if (seconds >= 3600) {
        // For 3723 seconds: 3723 / 3600 = 1, 62 % 60 = 2 and 3723 % 60 = 3, hence 1:02:03.
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    }
    return text;
}

namespace {

std::string Size(uint64_t bytes) {
    char text[32];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    } else if (bytes < 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / 1048576.0);
    }
    return text;
}

}  // namespace

std::string DoneOfTotal(uint64_t done, uint64_t total) {
    // Chosen from the total alone, so the unit stays put while the done figure grows: 512 of 2048
    // reads "0.5 of 2.0 KiB".
    const double unit = total < 1024 ? 1.0 : total < 1024 * 1024 ? 1024.0 : 1048576.0;
    const char* name = total < 1024 ? "B" : total < 1024 * 1024 ? "KiB" : "MiB";
    char text[64];
    if (unit == 1.0) {
        std::snprintf(text, sizeof text, "%llu of %llu B", static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total));
    } else {
        std::snprintf(text, sizeof text, "%.1f of %.1f %s", static_cast<double>(done) / unit,
                      static_cast<double>(total) / unit, name);
    }
    return text;
}

std::string DescribeProgress(const TransferProgress& progress) {
    std::string text = std::to_string(progress.Percent()) + "% - " + DoneOfTotal(progress.done, progress.total);
    const double rate = progress.BytesPerSecond();
    if (rate > 0.0) {
        text += " - ";
        text += Size(static_cast<uint64_t>(rate));
        text += "/s";
    }
    if (const std::optional<uint64_t> left = progress.SecondsLeft()) {
        text += " - ";
        text += DescribeDuration(*left);
        text += " left";
    }
    return text;
}

void ProgressMeter::Begin(uint64_t total, uint32_t pieces, bool sending, uint32_t now) {
    m_progress = TransferProgress{total, 0, 0, pieces, 0, sending};
    m_start = now;
    m_lastShown = now;
    // Lets the first TakeShowDue succeed at once instead of waiting for the interval.
    m_showPending = true;
}

void ProgressMeter::StartPiece(uint32_t piece, uint32_t now) {
    m_progress.piece = piece;
    // The unsigned difference stays right when the tick count wraps: start 0xFFFFFFF0 and now 0x10
    // give 32 ms.
    m_progress.elapsedMs = now - m_start;
    m_showPending = true;
}

// Leaves the pending flag alone, so moved bytes by themselves are shown at most once per interval.
void ProgressMeter::Add(uint64_t bytes, uint32_t now) {
    m_progress.done += bytes;
    m_progress.elapsedMs = now - m_start;
}

bool ProgressMeter::TakeShowDue(uint32_t now) {
    m_progress.elapsedMs = now - m_start;
    // A refused call does not touch m_lastShown, so the interval keeps running from the last
    // reading handed out.
    if (!m_showPending && now - m_lastShown < kShowIntervalMs) return false;
    m_showPending = false;
    m_lastShown = now;
    return true;
}

}  // namespace toolkit
