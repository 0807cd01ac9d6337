/*
 * Checks the progress line, the duration text and the meter that decides when a line is due. Times
 * are passed in as numbers, so no test waits on a clock.
 */
#include "toolkit/transfer_progress.h"

#include <gtest/gtest.h>

namespace {

using toolkit::DescribeDuration;
using toolkit::DescribeProgress;
using toolkit::ProgressMeter;
using toolkit::TransferProgress;

constexpr uint64_t kMiB = 1048576;

TEST(TransferProgress, TheLineSaysHowFarHowFastAndHowLong) {
    struct Row {
        TransferProgress progress;
        const char* line;
    };
    // In the second row 192000 bytes in 100 s make 1920 a second; the remaining 4002304 bytes need
    // about 2084.5 s, shown as 34:45. The share, 4.58%, is cut to 4%.
    const Row rows[] = {
        // 1920 bytes a second, the real line: 4 MiB in 36:24.
        {{4 * kMiB, 0, 1, 16, 0, true}, "0% - 0.0 of 4.0 MiB"},
        {{4 * kMiB, 1920 * 100, 1, 16, 100000, true}, "4% - 0.2 of 4.0 MiB - 1.9 KiB/s - 34:45 left"},
        {{4 * kMiB, 4 * kMiB, 16, 16, 2184533, true}, "100% - 4.0 of 4.0 MiB - 1.9 KiB/s - 0:00 left"},
        {{300000, 150000, 2, 2, 1000, false}, "50% - 146.5 of 293.0 KiB - 146.5 KiB/s - 0:01 left"},
        {{500, 100, 1, 1, 100, true}, "20% - 100 of 500 B"},  // too early for a rate
        {{0, 0, 0, 0, 5000, true}, "0% - 0 of 0 B"},
    };
    for (const Row& row : rows) EXPECT_EQ(DescribeProgress(row.progress), row.line);
}

TEST(TransferProgress, DurationsInMinutesOrHours) {
    EXPECT_EQ(DescribeDuration(0), "0:00");
    EXPECT_EQ(DescribeDuration(65), "1:05");
    EXPECT_EQ(DescribeDuration(2184), "36:24");
    // 3725 is 3600 + 2 * 60 + 5; minutes get a leading zero only once hours stand before them.
    EXPECT_EQ(DescribeDuration(3725), "1:02:05");
}

TEST(ProgressMeter, ShowsAtTheStartAtEachPieceAndAFewTimesASecond) {
    ProgressMeter meter;
    const uint32_t start = 0xFFFFFF00u;  // the tick count wraps on the way
    meter.Begin(1000, 2, true, start);
    EXPECT_TRUE(meter.TakeShowDue(start));
    // Taking a due show uses it up, so asking again at the same tick gives false.
    EXPECT_FALSE(meter.TakeShowDue(start));
    meter.StartPiece(1, start + 10);
    EXPECT_TRUE(meter.TakeShowDue(start + 10));
    meter.Add(300, start + 100);
    EXPECT_FALSE(meter.TakeShowDue(start + 100));
    // No new piece has begun here; the interval since the last show is enough.
    EXPECT_TRUE(meter.TakeShowDue(start + 10 + ProgressMeter::kShowIntervalMs));
    EXPECT_EQ(meter.Reading().done, 300u);
    EXPECT_EQ(meter.Reading().piece, 1u);
    EXPECT_EQ(meter.Reading().elapsedMs, 10 + ProgressMeter::kShowIntervalMs);
}

}  // namespace
